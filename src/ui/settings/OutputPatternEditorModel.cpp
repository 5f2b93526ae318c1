/*
 * Maps one pattern string to a picker of presets plus a custom entry, and back. The pattern is
 * fetched through the binding on each read, so the only state here is isCustom_, which records a
 * choice the string can't express. Picking a preset clears that flag and writes the preset's
 * template; picking the custom entry sets the flag and leaves the pattern alone. Edits and outside
 * changes both end in notifyPatternChanged, while reset works the flag out again from the pattern.
 */
#include "OutputPatternEditorModel.h"

#include "AppSettings.h"

namespace quorvel {

OutputPatternEditorModel::OutputPatternEditorModel(Binding binding, Clock now, QObject* parent)
    : QObject(parent), binding_(std::move(binding)), now_(std::move(now)) {
    isCustom_ = !OutputPathTemplate::presetFromPattern(pattern()).has_value();
}

void OutputPatternEditorModel::setPattern(const QString& pattern) {
    binding_.set(pattern);
    // The owner announces the change of what it stores; a refused write comes back unchanged.
    notifyPatternChanged();
}

QStringList OutputPatternEditorModel::choiceLabels() {
    QStringList labels;
    for (OutputPathTemplate::Preset preset : OutputPathTemplate::allPresets()) labels << presetTitle(preset);
    labels << tr("Custom…");
    return labels;
}

int OutputPatternEditorModel::choiceIndex() const {
    // The flag wins over the pattern: right after "Custom…" is picked the pattern still equals a
    // preset's, and a lookup would move the picker back to that preset.
    if (isCustom_) return customIndex();
    const std::optional<OutputPathTemplate::Preset> preset = OutputPathTemplate::presetFromPattern(pattern());
    // The pattern can change from outside without a reset, so a clear flag doesn't guarantee a
    // matching preset.
    if (!preset) return customIndex();
    return int(OutputPathTemplate::allPresets().indexOf(*preset));
}

void OutputPatternEditorModel::setChoiceIndex(int index) {
    const QList<OutputPathTemplate::Preset>& presets = OutputPathTemplate::allPresets();
    // Must come before the range check: with five presets customIndex is 5, which that check would
    // refuse as past the end.
    if (index == customIndex()) {
        setCustom(true);
        return;
    }
    if (index < 0 || index >= presets.size()) {
        // A picker that refused the choice shows the one that stands.
        emit choiceChanged();
        return;
    }
    // Cleared before the write, so that listeners woken by setPattern already read the preset's
    // index and not customIndex.
    setCustom(false);
    setPattern(OutputPathTemplate::presetTemplate(presets.at(index)));
}

void OutputPatternEditorModel::setCustom(bool custom) {
    isCustom_ = custom;
    emit choiceChanged();
}

void OutputPatternEditorModel::reset() {
    // Typing a preset's exact text leaves the editor in custom mode; only this call turns it back
    // into the preset.
    setCustom(!OutputPathTemplate::presetFromPattern(pattern()).has_value());
}

void OutputPatternEditorModel::notifyPatternChanged() {
    emit patternChanged();
    // choiceIndex is derived from the pattern as well, so a new pattern can move the picker even
    // when the flag stays as it is.
    emit choiceChanged();
}

QString OutputPatternEditorModel::tokenHelp() {
    return tr(
        "Use / for folders. Available: {title}, {channel}, {site}, {date}, {year}, {month}, {resolution}. "
        "Playlist numbering still names the file.");
}

QString OutputPatternEditorModel::presetTitle(OutputPathTemplate::Preset preset) {
    switch (preset) {
        case OutputPathTemplate::Preset::flat:
            return tr("All in the download folder");
        case OutputPathTemplate::Preset::byChannel:
            return tr("By channel");
        case OutputPathTemplate::Preset::bySiteAndChannel:
            return tr("By site, then channel");
        case OutputPathTemplate::Preset::byMonth:
            return tr("By year and month");
        case OutputPathTemplate::Preset::byChannelDated:
            return tr("By channel, with date");
    }
    // Reached by a value that no case names. Without a default label, compilers can warn when a
    // new preset has no title.
    return {};
}

QString OutputPatternEditorModel::example(const QString& pattern, const QDateTime& now) {
    // A throwaway settings record puts the typed text through the settings' own template
    // resolution, without touching what is stored.
    AppSettings typed;
    typed.outputTemplate = pattern;
    const OutputPathTemplate::Values sample{tr("Interview with the Director"), QStringLiteral("Studio Channel"),
                                            QStringLiteral("youtube.com"), now, 1080};
    return typed.resolvedOutputTemplate().relativePath(sample, QStringLiteral("mp4"));
}

}  // namespace quorvel

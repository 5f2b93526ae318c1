// The output pattern editor over a pattern held in the test: the presets, the
// custom flag, and the example path on a fixed date with the time zone pinned.

#include "OutputPatternEditorModel.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace quorvel;

namespace {

// The process's time zone, set for one test and put back afterwards.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone) : saved_(qgetenv("TZ")), hadZone_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~PinnedTimeZone() {
        if (hadZone_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved_;
    bool hadZone_;
};

class Editor {
public:
    explicit Editor(QString stored) : stored_(std::move(stored)) { reopen(); }

    // The editor made anew over what is stored, as when the screen opens again.
    OutputPatternEditorModel& reopen() {
        model_ = std::make_unique<OutputPatternEditorModel>(
            OutputPatternEditorModel::Binding{[this] { return stored_; },
                                              [this](const QString& pattern) {
                                                  stored_ = pattern;
                                                  ++writes_;
                                              }},
            [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()); });
        return *model_;
    }
    OutputPatternEditorModel& model() { return *model_; }
    const QString& stored() const { return stored_; }
    int writes() const { return writes_; }

private:
    QString stored_;
    int writes_ = 0;
    std::unique_ptr<OutputPatternEditorModel> model_;
};

const int kCustom = OutputPatternEditorModel::customIndex();

}  // namespace

TEST(OutputPatternEditor, ExamplesOnAFixedDate) {
    const PinnedTimeZone zone("UTC0");
    const QDateTime date(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc());
    const struct {
        const char* pattern;
        const char* example;
    } cases[] = {
        // The five presets.
        {"{title}", "Interview with the Director.mp4"},
        {"{channel}/{title}", "Studio Channel/Interview with the Director.mp4"},
        {"{site}/{channel}/{title}", "youtube.com/Studio Channel/Interview with the Director.mp4"},
        {"{year}/{month}/{title}", "2026/12/Interview with the Director.mp4"},
        {"{channel}/{date} - {title}", "Studio Channel/2026-12-15 - Interview with the Director.mp4"},
        // Blank around the pattern, or nothing at all: the title.
        {"{title} ", "Interview with the Director.mp4"},
        {"", "Interview with the Director.mp4"},
        {" \n", "Interview with the Director.mp4"},
        // Dots and slashes alone clean to no name: the title stands in.
        {"./../", "Interview with the Director.mp4"},
        {"..", "Interview with the Director.mp4"},
        // A pattern of the user's own.
        {"{title} [{resolution}]", "Interview with the Director [1080p].mp4"},
        {"{foo}/{title}", "{foo}/Interview with the Director.mp4"},
        {"Videos/{Channel}/{title}", "Videos/{Channel}/Interview with the Director.mp4"},
        {"../{channel}/..{title}", "Studio Channel/Interview with the Director.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputPatternEditorModel::example(QString::fromUtf8(c.pattern), date), QString::fromUtf8(c.example))
            << c.pattern;
}

TEST(OutputPatternEditor, ChoicesAreTheFivePresetsThenCustom) {
    EXPECT_EQ(OutputPatternEditorModel::choiceLabels(),
              (QStringList{"All in the download folder", "By channel", "By site, then channel", "By year and month",
                           "By channel, with date", "Custom…"}));
    EXPECT_EQ(kCustom, 5);
    EXPECT_EQ(OutputPatternEditorModel::tokenHelp(),
              "Use / for folders. Available: {title}, {channel}, {site}, {date}, {year}, {month}, {resolution}. "
              "Playlist numbering still names the file.");
}

TEST(OutputPatternEditor, StoredPatternChoosesThePicker) {
    const struct {
        const char* stored;
        int choice;
    } cases[] = {
        {"{title}", 0},
        {"{channel}/{title}", 1},
        {"{site}/{channel}/{title}", 2},
        {"{year}/{month}/{title}", 3},
        {"{channel}/{date} - {title}", 4},
        // Equal character for character or not at all.
        {"{title} ", kCustom},
        {" {title}", kCustom},
        {"{Title}", kCustom},
        {"", kCustom},
    };
    for (const auto& c : cases) {
        Editor editor(QString::fromUtf8(c.stored));
        EXPECT_EQ(editor.model().choiceIndex(), c.choice) << c.stored;
        EXPECT_EQ(editor.model().isCustom(), c.choice == kCustom) << c.stored;
        EXPECT_EQ(editor.writes(), 0) << "opening stores nothing";
    }
}

TEST(OutputPatternEditor, CustomStaysChosenUntilTheEditorOpensAgain) {
    Editor editor(QStringLiteral("{channel}/{title}"));
    OutputPatternEditorModel& model = editor.model();
    QSignalSpy choice(&model, &OutputPatternEditorModel::choiceChanged);

    // "Custom…" shows the field with the pattern and stores nothing.
    model.setChoiceIndex(kCustom);
    EXPECT_TRUE(model.isCustom());
    EXPECT_EQ(model.choiceIndex(), kCustom);
    EXPECT_EQ(model.pattern(), "{channel}/{title}");
    EXPECT_EQ(editor.writes(), 0);
    EXPECT_GE(choice.count(), 1);

    // Cleared: stored empty, still custom, and the example is the title.
    model.setPattern(QString());
    EXPECT_EQ(editor.stored(), "");
    EXPECT_EQ(model.choiceIndex(), kCustom);
    EXPECT_EQ(model.example(), "Interview with the Director.mp4");

    // Typed to equal a preset: the picker stays on "Custom…" while shown...
    model.setPattern(QStringLiteral("{year}/{month}/{title}"));
    EXPECT_EQ(model.choiceIndex(), kCustom);
    EXPECT_TRUE(model.isCustom());
    // ...and shows the preset when the screen opens again.
    editor.model().reset();
    EXPECT_EQ(model.choiceIndex(), 3);
    EXPECT_FALSE(model.isCustom());
    EXPECT_EQ(editor.reopen().choiceIndex(), 3);
}

TEST(OutputPatternEditor, APresetReplacesAPatternOfTheUsersOwn) {
    Editor editor(QStringLiteral("Clips/{title} [{resolution}]"));
    OutputPatternEditorModel& model = editor.model();
    ASSERT_TRUE(model.isCustom());

    model.setChoiceIndex(4);
    EXPECT_EQ(editor.stored(), "{channel}/{date} - {title}");
    EXPECT_FALSE(model.isCustom());
    EXPECT_EQ(model.choiceIndex(), 4);

    // Back to "Custom…": the field holds the preset's pattern; the old one is gone.
    model.setChoiceIndex(kCustom);
    EXPECT_EQ(model.pattern(), "{channel}/{date} - {title}");

    // Indices the picker doesn't have change nothing.
    const int writes = editor.writes();
    for (int index : {-1, kCustom + 1}) {
        model.setChoiceIndex(index);
        EXPECT_EQ(editor.writes(), writes) << index;
        EXPECT_EQ(model.choiceIndex(), kCustom) << index;
    }
}

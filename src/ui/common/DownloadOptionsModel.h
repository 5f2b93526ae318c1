#pragma once

#include "AppViewModel.h"
#include "ChoiceChipsModel.h"
#include "ConnectionGroup.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

// The option sections of the New Download form: the quality chips (the tiers
// the details offer, else the five standard choices), the audio formats while
// the quality is audio only, the SponsorBlock and Subtitles chips, and the
// trim section with its disclosure. Every control writes one option of the
// preview model; the trim section's disclosure is the form's own state.
class DownloadOptionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    // The form came on screen: a trim range set before opens the trim section.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

    Q_PROPERTY(quorvel::ChoiceChipsModel* qualityChips READ qualityChips CONSTANT)
    Q_PROPERTY(quorvel::ChoiceChipsModel* audioFormatChips READ audioFormatChips CONSTANT)
    Q_PROPERTY(bool showsStandardHint READ showsStandardHint NOTIFY changed)
    Q_PROPERTY(bool isAudioOnly READ isAudioOnly NOTIFY changed)

    Q_PROPERTY(bool sponsorBlockActive READ sponsorBlockActive NOTIFY changed)
    Q_PROPERTY(QString sponsorBlockSymbol READ sponsorBlockSymbol NOTIFY changed)
    Q_PROPERTY(QString sponsorBlockTag READ sponsorBlockTag NOTIFY changed)

    Q_PROPERTY(bool subtitlesActive READ subtitlesActive NOTIFY changed)
    Q_PROPERTY(bool subtitlesBlocked READ subtitlesBlocked NOTIFY changed)
    Q_PROPERTY(QString subtitlesSymbol READ subtitlesSymbol NOTIFY changed)
    Q_PROPERTY(QString subtitlesTag READ subtitlesTag NOTIFY changed)
    Q_PROPERTY(QString subtitlesHelp READ subtitlesHelp NOTIFY changed)
    Q_PROPERTY(QString subtitlesAccessibleName READ subtitlesAccessibleName NOTIFY changed)

    Q_PROPERTY(bool isTrimExpanded READ isTrimExpanded WRITE setTrimExpanded NOTIFY changed)
    Q_PROPERTY(bool hasActiveTrim READ hasActiveTrim NOTIFY changed)
    // Inside the open section: the trim editor over a usable duration, else the note.
    Q_PROPERTY(bool showsTrimEditor READ showsTrimEditor NOTIFY changed)
    Q_PROPERTY(bool showsTrimNote READ showsTrimNote NOTIFY changed)
    // Why there is no editor: no details yet, or details without a usable length.
    Q_PROPERTY(QString trimNote READ trimNote NOTIFY changed)
    Q_PROPERTY(qreal trimDuration READ trimDuration NOTIFY changed)

public:
    explicit DownloadOptionsModel(QObject* parent = nullptr);

    // The qualities the form offers, the chosen one marked: the tiers the
    // details offer, else the five standard choices.
    static QList<ChoiceChipsModel::Chip> qualityChips(const PreviewViewModel& form);

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    bool active() const { return active_; }
    void setActive(bool active);

    ChoiceChipsModel* qualityChips() { return &qualityChips_; }
    ChoiceChipsModel* audioFormatChips() { return &audioFormatChips_; }
    bool showsStandardHint() const;
    bool isAudioOnly() const;

    bool sponsorBlockActive() const;
    QString sponsorBlockSymbol() const;
    QString sponsorBlockTag() const;

    bool subtitlesBlocked() const;
    bool subtitlesActive() const;
    QString subtitlesSymbol() const;
    // Empty without a tag; "Not with Trim" while blocked and off.
    QString subtitlesTag() const;
    QString subtitlesHelp() const;
    QString subtitlesAccessibleName() const;

    bool isTrimExpanded() const { return trimExpanded_; }
    void setTrimExpanded(bool expanded);
    bool hasActiveTrim() const;
    // The duration the trim editor works over: present, finite and 0 to 14,400 s.
    std::optional<double> editableDuration() const;
    bool showsTrimEditor() const { return trimExpanded_ && editableDuration().has_value(); }
    bool showsTrimNote() const { return trimExpanded_ && !editableDuration().has_value(); }
    QString trimNote() const;
    qreal trimDuration() const { return editableDuration().value_or(0); }

    Q_INVOKABLE void toggleSponsorBlock();
    // Does nothing while a trim range rules subtitles out.
    Q_INVOKABLE void toggleSubtitles();
    Q_INVOKABLE void toggleTrimExpanded() { setTrimExpanded(!trimExpanded_); }

signals:
    void vmChanged();
    void activeChanged();
    void changed();

private:
    PreviewViewModel* preview() const;
    void refresh();

    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    ChoiceChipsModel qualityChips_;
    ChoiceChipsModel audioFormatChips_;
    bool active_ = false;
    bool trimExpanded_ = false;
};

}  // namespace quorvel

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>

#include <optional>

namespace quorvel {

// How a progress bar's fill follows its reports. A report is drawn once, at its
// new width; only a move a user would see as a jump (a resumed download, a
// fragment finishing at once) slides there, and the slide ends well before the
// next report is due, so running downloads never keep the window drawing.
class ProgressFillMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The bar's position, 0 to 1 from the leading edge.
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)
    // The bar's width in pixels.
    Q_PROPERTY(double span READ span WRITE setSpan NOTIFY spanChanged)
    // The fill's offset from the bar's leading edge, in whole pixels (a fill as
    // wide as the bar, moved left by the part still to come).
    Q_PROPERTY(int offset READ offset NOTIFY offsetChanged)
    // How long the move to `offset` slides; 0 draws it at once.
    Q_PROPERTY(int slideDuration READ slideDuration NOTIFY slideDurationChanged)

public:
    // One move of the fill.
    struct Move {
        int fromPx = 0;
        int toPx = 0;
        int spanPx = 0;
        bool reduceMotion = false;
        // Time since the report before; absent for the first, which is drawn
        // where it stands (a row scrolled into view does not slide in).
        std::optional<qint64> sinceLastReportMs;
    };

    // A move shorter than this, or than a tenth of the bar, is drawn at once.
    static constexpr int jumpPx = 12;
    // A slide shorter than this reads as a flicker, not as motion.
    static constexpr int shortestSlideMs = 80;

    // How long `move` slides: the smooth motion's time, cut to half the time
    // since the report before (the next one is due about as far ahead); 0 when
    // it is drawn at once, as always under reduce motion.
    static int slideDurationMs(const Move& move);

    explicit ProgressFillMotion(QObject* parent = nullptr);

    double position() const { return position_; }
    void setPosition(double position);
    double span() const { return span_; }
    void setSpan(double span);
    int offset() const { return offset_; }
    int slideDuration() const { return slideDuration_; }

signals:
    void positionChanged();
    void spanChanged();
    void offsetChanged();
    void slideDurationChanged();

private:
    // Moves the fill to where the position and span put it, sliding as `duration`.
    void place(int duration);
    int targetOffset() const;

    double position_ = 0;
    double span_ = 0;
    int offset_ = 0;
    int slideDuration_ = 0;
    QElapsedTimer sinceReport_;
};

}  // namespace quorvel

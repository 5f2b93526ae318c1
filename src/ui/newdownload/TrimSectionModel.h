#pragma once

#include "PreviewViewModel.h"
#include "TrimMath.h"

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

// The trim editor behind its view: the two bounds of the form's preview model,
// the duration they cut, and what the editor's track, labels and steppers show.
// The view reports taps, drag translations, drag ends and the pointer entering
// or leaving the stretch and the handles; every bound written goes through
// TrimMath and straight into the preview model, which owns the bounds.
//
// Drag state: each draggable element captures its bound (the stretch both) at
// the first change of a drag and follows the drag's total translation from
// there, however many changes arrive; the drag's end forgets the capture. The
// cursor follows the pointer's entering and leaving, and a running drag keeps it.
class TrimSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The owner of the bounds; without one the editor shows the whole duration and changes nothing.
    Q_PROPERTY(quorvel::PreviewViewModel* preview READ preview WRITE setPreview NOTIFY previewChanged)
    // Set with the video's length in seconds; reads back as the editor's duration (1 to 14,400).
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY changed)
    // The track's drawn width, in points.
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY changed)

    Q_PROPERTY(bool hasTrim READ hasTrim NOTIFY changed)
    Q_PROPERTY(double startSeconds READ startSeconds NOTIFY changed)
    Q_PROPERTY(double endSeconds READ endSeconds NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(QString inLabel READ inLabel NOTIFY changed)
    Q_PROPERTY(QString outLabel READ outLabel NOTIFY changed)
    Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY changed)

    Q_PROPERTY(double usableWidth READ usableWidth NOTIFY changed)
    Q_PROPERTY(double startX READ startX NOTIFY changed)
    Q_PROPERTY(double endX READ endX NOTIFY changed)
    Q_PROPERTY(double stretchWidth READ stretchWidth NOTIFY changed)
    // One of the strip's segments, 2 points apart across the whole track.
    Q_PROPERTY(double stripSegmentWidth READ stripSegmentWidth NOTIFY changed)

    Q_PROPERTY(bool startMinusEnabled READ startMinusEnabled NOTIFY changed)
    Q_PROPERTY(bool startPlusEnabled READ startPlusEnabled NOTIFY changed)
    Q_PROPERTY(bool endMinusEnabled READ endMinusEnabled NOTIFY changed)
    Q_PROPERTY(bool endPlusEnabled READ endPlusEnabled NOTIFY changed)
    Q_PROPERTY(QString startMinusHelp READ startMinusHelp NOTIFY changed)
    Q_PROPERTY(QString startPlusHelp READ startPlusHelp NOTIFY changed)
    Q_PROPERTY(QString endMinusHelp READ endMinusHelp NOTIFY changed)
    Q_PROPERTY(QString endPlusHelp READ endPlusHelp NOTIFY changed)
    Q_PROPERTY(QString startMinusName READ startMinusName CONSTANT)
    Q_PROPERTY(QString startPlusName READ startPlusName CONSTANT)
    Q_PROPERTY(QString endMinusName READ endMinusName CONSTANT)
    Q_PROPERTY(QString endPlusName READ endPlusName CONSTANT)

    Q_PROPERTY(bool isDraggingIn READ isDraggingIn NOTIFY dragChanged)
    Q_PROPERTY(bool isDraggingOut READ isDraggingOut NOTIFY dragChanged)
    Q_PROPERTY(bool isDraggingRange READ isDraggingRange NOTIFY dragChanged)
    Q_PROPERTY(bool isHoveringInHandle READ isHoveringInHandle NOTIFY hoverChanged)
    Q_PROPERTY(bool isHoveringOutHandle READ isHoveringOutHandle NOTIFY hoverChanged)
    Q_PROPERTY(bool isHoveringRange READ isHoveringRange NOTIFY hoverChanged)
    // A Qt::CursorShape.
    Q_PROPERTY(int cursorShape READ cursorShape NOTIFY cursorShapeChanged)
    Q_PROPERTY(qreal stretchFillOpacity READ stretchFillOpacity NOTIFY dragChanged)
    Q_PROPERTY(qreal stretchStrokeOpacity READ stretchStrokeOpacity NOTIFY dragChanged)

    Q_PROPERTY(double handleVisualWidth READ handleVisualWidth CONSTANT)
    Q_PROPERTY(double handleHitWidth READ handleHitWidth CONSTANT)
    Q_PROPERTY(int rangeDragThreshold READ rangeDragThreshold CONSTANT)
    Q_PROPERTY(int handleDragThreshold READ handleDragThreshold CONSTANT)
    Q_PROPERTY(int stripSegments READ stripSegments CONSTANT)

public:
    explicit TrimSectionModel(QObject* parent = nullptr);

    PreviewViewModel* preview() const { return preview_; }
    void setPreview(PreviewViewModel* preview);
    double duration() const { return duration_; }
    void setDuration(double seconds);
    double trackWidth() const { return trackWidth_; }
    void setTrackWidth(double width);

    TrimMath::Bounds bounds() const;
    bool hasTrim() const { return TrimMath::hasTrim(bounds()); }
    double startSeconds() const { return TrimMath::start(bounds()); }
    double endSeconds() const { return TrimMath::end(bounds(), duration_); }
    QString startText() const;
    QString endText() const;
    QString inLabel() const;
    QString outLabel() const;
    QString selectionSummary() const;

    TrimMath::Geometry geometry() const { return TrimMath::geometry(trackWidth_, bounds(), duration_); }
    double usableWidth() const { return geometry().usableWidth; }
    double startX() const { return geometry().startX; }
    double endX() const { return geometry().endX; }
    double stretchWidth() const { return geometry().stretchWidth; }
    double stripSegmentWidth() const;

    bool startMinusEnabled() const { return enabled(TrimMath::Stepper::startMinus); }
    bool startPlusEnabled() const { return enabled(TrimMath::Stepper::startPlus); }
    bool endMinusEnabled() const { return enabled(TrimMath::Stepper::endMinus); }
    bool endPlusEnabled() const { return enabled(TrimMath::Stepper::endPlus); }
    QString startMinusHelp() const { return help(TrimMath::Stepper::startMinus); }
    QString startPlusHelp() const { return help(TrimMath::Stepper::startPlus); }
    QString endMinusHelp() const { return help(TrimMath::Stepper::endMinus); }
    QString endPlusHelp() const { return help(TrimMath::Stepper::endPlus); }
    static QString startMinusName() { return TrimMath::accessibleName(TrimMath::Stepper::startMinus); }
    static QString startPlusName() { return TrimMath::accessibleName(TrimMath::Stepper::startPlus); }
    static QString endMinusName() { return TrimMath::accessibleName(TrimMath::Stepper::endMinus); }
    static QString endPlusName() { return TrimMath::accessibleName(TrimMath::Stepper::endPlus); }

    bool isDraggingIn() const { return dragInitialIn_.has_value(); }
    bool isDraggingOut() const { return dragInitialOut_.has_value(); }
    bool isDraggingRange() const { return dragInitialRangeIn_.has_value(); }
    bool isHoveringInHandle() const { return isHoveringInHandle_; }
    bool isHoveringOutHandle() const { return isHoveringOutHandle_; }
    bool isHoveringRange() const { return isHoveringRange_; }
    int cursorShape() const { return cursorShape_; }
    qreal stretchFillOpacity() const { return isDraggingRange() ? 0.32 : 0.22; }
    qreal stretchStrokeOpacity() const { return isDraggingRange() ? 0.65 : 0.4; }

    static double handleVisualWidth() { return TrimMath::handleVisualWidth; }
    static double handleHitWidth() { return TrimMath::handleHitWidth; }
    static int rangeDragThreshold() { return int(TrimMath::rangeDragThreshold); }
    static int handleDragThreshold() { return int(TrimMath::handleDragThreshold); }
    static int stripSegments() { return TrimMath::stripSegments; }

    // A tap at `x` points from the track's leading edge; one that lands on a
    // handle or inside the set stretch belongs to them and moves nothing.
    Q_INVOKABLE void tapTrack(double x);
    // A drag's current horizontal translation since it began, and its end.
    Q_INVOKABLE void dragInChanged(double translation);
    Q_INVOKABLE void dragInEnded();
    Q_INVOKABLE void dragOutChanged(double translation);
    Q_INVOKABLE void dragOutEnded();
    Q_INVOKABLE void dragRangeChanged(double translation);
    Q_INVOKABLE void dragRangeEnded();
    // Steps of signed seconds: the buttons, the arrow keys and the handles'
    // accessibility actions.
    Q_INVOKABLE void adjustIn(double delta);
    Q_INVOKABLE void adjustOut(double delta);
    Q_INVOKABLE void resetTrim();
    // The pointer entering (true) or leaving (false) an element.
    Q_INVOKABLE void rangeHovered(bool inside);
    Q_INVOKABLE void inHandleHovered(bool inside);
    Q_INVOKABLE void outHandleHovered(bool inside);

signals:
    void previewChanged();
    void changed();
    void dragChanged();
    void hoverChanged();
    void cursorShapeChanged();

private:
    bool enabled(TrimMath::Stepper stepper) const;
    QString help(TrimMath::Stepper stepper) const;
    // Writes the bounds that differ from the current ones, start first.
    void write(const TrimMath::Bounds& next);
    void setCursorShape(int shape);

    QPointer<PreviewViewModel> preview_;
    QMetaObject::Connection inConnection_;
    QMetaObject::Connection outConnection_;
    double duration_ = TrimMath::normalizedDuration(0);
    double trackWidth_ = 0;

    std::optional<double> dragInitialIn_;
    std::optional<double> dragInitialOut_;
    std::optional<double> dragInitialRangeIn_;
    std::optional<double> dragInitialRangeOut_;
    bool isHoveringInHandle_ = false;
    bool isHoveringOutHandle_ = false;
    bool isHoveringRange_ = false;
    int cursorShape_;
};

}  // namespace quorvel

#pragma once

#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quorvel {

// Where a flow of items goes: left to right in lines, top to bottom, each item
// at its natural size and the items of a line top-aligned.
struct FlowArrangement {
    QList<QRectF> frames;  // one per item, relative to the top-left corner
    QSizeF size;           // what the flow reports to its parent
};

// An item starts a new line when the line already holds something and the item
// would end strictly beyond `availableWidth` (absent: unlimited). An item wider
// than the width is never shrunk: it takes a line of its own and sticks out.
// The reported width is the smaller of the available width and the widest line;
// the height runs to the bottom of the last line; no items take no space.
FlowArrangement arrangeFlow(const QList<QSizeF>& sizes, std::optional<qreal> availableWidth, qreal spacing,
                            qreal lineSpacing);

// A container that wraps its visible children into lines (the rows of chips of
// the New Download form). Each child keeps its own size; the flow only moves it.
// Its width is what its parent gives it, else one line of everything; its
// implicit height is the height of the lines at that width, and `contentWidth`
// the width the lines take.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentWidthChanged)

public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);
    qreal lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(qreal lineSpacing);
    qreal contentWidth() const { return contentWidth_; }

    // Lays the children out now instead of before the next frame.
    Q_INVOKABLE void forceLayout();

signals:
    void spacingChanged();
    void lineSpacingChanged();
    void contentWidthChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    void watch(QQuickItem* child);
    void scheduleLayout();
    QList<QQuickItem*> laidOutChildren() const;

    qreal spacing_ = 8;
    qreal lineSpacing_ = 8;
    qreal contentWidth_ = 0;
    bool layingOut_ = false;
};

}  // namespace quorvel

#pragma once

#include "AppMotionObject.h"
#include "ButtonStyle.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quorvel {

// A button's look for QML: the control feeds its state in, the style's colours,
// scale and opacity come out, resolved against the current theme. Hover is
// followed only while the button is enabled. `motion` is the animation of the
// latest change (the chips' selection springs, everything else is tactile);
// `animated` is off with reduce motion.
class ButtonStyleState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY inputChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY inputChanged)
    Q_PROPERTY(bool pointerInside READ pointerInside WRITE setPointerInside NOTIFY inputChanged)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY inputChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY inputChanged)
    // The accent colour unless set.
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY inputChanged)

    Q_PROPERTY(bool hovering READ hovering NOTIFY lookChanged)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY lookChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY lookChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor NOTIFY lookChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth NOTIFY lookChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY lookChanged)
    Q_PROPERTY(qreal opacity READ opacity NOTIFY lookChanged)
    Q_PROPERTY(int fontWeight READ fontWeight NOTIFY lookChanged)
    Q_PROPERTY(qreal fontSize READ fontSize NOTIFY lookChanged)
    Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)
    Q_PROPERTY(quorvel::AppMotionObject::Kind motion READ motion NOTIFY lookChanged)

public:
    enum Kind { Accent, Secondary, Icon, QualityToggle, EnhancementToggle };
    Q_ENUM(Kind)

    // The glyph size of icon buttons, in points.
    static constexpr qreal glyphSize = 14;

    explicit ButtonStyleState(QObject* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    bool enabled() const { return state_.enabled; }
    void setEnabled(bool enabled);
    bool pointerInside() const { return pointerInside_; }
    void setPointerInside(bool inside);
    bool pressed() const { return state_.pressed; }
    void setPressed(bool pressed);
    bool selected() const { return state_.selected; }
    void setSelected(bool selected);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);

    bool hovering() const { return state_.hovering; }
    QColor labelColor() const { return resolve(look_.label); }
    QColor fillColor() const { return resolve(look_.fill); }
    QColor strokeColor() const { return look_.stroke ? resolve(*look_.stroke) : QColor(Qt::transparent); }
    qreal strokeWidth() const { return look_.stroke ? look_.strokeWidth : 0; }
    qreal scale() const { return look_.scale; }
    qreal opacity() const { return look_.opacity; }
    int fontWeight() const { return look_.weight; }
    qreal fontSize() const;
    bool animated() const { return !state_.reduceMotion; }
    AppMotionObject::Kind motion() const;
    const ButtonLook& look() const { return look_; }

signals:
    void inputChanged();
    void lookChanged();
    // Told before the look changes, so a change under reduce motion never animates.
    void animatedChanged();

private:
    void refresh(bool selectionChanged = false);
    QColor resolve(const StyleColor& color) const;
    // The tint given, else the accent colour of the moment.
    QColor effectiveTint() const;

    Kind kind_ = Accent;
    ButtonState state_;
    bool pointerInside_ = false;
    bool selectionMotion_ = false;
    QColor tint_;
    ButtonLook look_;
};

}  // namespace quorvel

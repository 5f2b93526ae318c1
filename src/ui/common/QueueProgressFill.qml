import QtQuick
import Quorvel

// The filled part of a progress bar: as wide as the bar, moved left by the part
// still to come. Its motion decides per report whether the move is drawn at
// once or slides; a slide cut short by the next report stops where that report
// puts the fill.
Rectangle {
    id: fill

    // The bar's position, 0 to 1 from the leading edge.
    property real position: 0

    ProgressFillMotion {
        id: motion
        position: fill.position
        span: fill.width
    }

    x: motion.offset

    Behavior on x {
        enabled: motion.slideDuration > 0
        NumberAnimation {
            duration: motion.slideDuration
            easing: AppMotion.smoothEasing
        }
    }
}

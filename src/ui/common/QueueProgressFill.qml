import QtQuick
import Quorvel

// The filled part of a progress bar. It moves in whole pixels, so a report
// that would move it less than one starts no animation (and no frames), and a
// step of one pixel is drawn as it comes: sliding each would draw frames at
// every refresh for as long as a download runs. Longer moves slide, by an
// animator, with no layout or binding on the way.
Rectangle {
    id: fill

    Behavior on x {
        enabled: !AppMotion.reduceMotion && Math.abs(targetValue - fill.x) > 1
        XAnimator {
            duration: AppMotion.smoothDuration
            easing: AppMotion.smoothEasing
        }
    }
}

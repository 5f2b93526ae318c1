import QtQuick
import Quorvel

// A property's changes animated with one of the named motions: numbers and
// colours alike. With reduce motion on there is no animation at all (the change
// is instant, not shortened).
Behavior {
    id: behavior

    property int motion: AppMotion.Tactile
    // The owner's own verdict. A view whose state object reads reduce motion
    // passes it: it turns off before the look changes, so the change that
    // reduce motion brings is not animated either.
    property bool animated: true

    enabled: behavior.animated && !AppMotion.reduceMotion

    PropertyAnimation {
        duration: AppMotion.duration(behavior.motion)
        easing: AppMotion.easing(behavior.motion)
    }
}

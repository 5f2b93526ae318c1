import QtQuick
import Quorvel

// How a part of the form comes in: fading in, and growing from a little
// smaller when asked. Nothing moves with reduce motion on.
ParallelAnimation {
    id: arrival

    required property Item target
    property real fromScale: 1

    // Turned on halfway through, reduce motion ends the arrival where it would end.
    readonly property bool still: AppMotion.reduceMotion

    function play() {
        if (!AppMotion.reduceMotion)
            arrival.restart()
    }

    onStillChanged: {
        if (arrival.still && arrival.running)
            arrival.complete()
    }

    NumberAnimation {
        target: arrival.target
        property: "opacity"
        from: 0
        to: 1
        duration: AppMotion.revealDuration
        easing: AppMotion.revealEasing
    }

    NumberAnimation {
        target: arrival.target
        property: "scale"
        from: arrival.fromScale
        to: 1
        duration: AppMotion.revealDuration
        easing: AppMotion.revealEasing
    }
}

import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Controls 2.15
import QtQuick.Controls.impl 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Controls.Material.impl 2.15

T.ToolButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 6
    spacing: 6

    icon.width: 24
    icon.height: 24
    icon.color: !control.enabled ? control.Material.hintTextColor
         : control.checked || control.highlighted ? control.Material.accentColor
         : control.hovered || control.activeFocus ? control.Material.primaryTextColor
         : control.Material.secondaryTextColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display

        icon: control.icon
        text: control.text
        font: control.font
        color: !control.enabled ? control.Material.hintTextColor
             : control.checked || control.highlighted ? control.Material.accentColor
             : control.hovered || control.activeFocus ? control.Material.primaryTextColor
             : control.Material.secondaryTextColor
    }

    background: Item {
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget

        Ripple {
            readonly property bool square: control.contentItem.width <= control.contentItem.height

            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            clip: !square
            width: square ? parent.height / 2 : parent.width
            height: square ? parent.height / 2 : parent.height
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.visualFocus || control.hovered)
            color: control.Material.rippleColor
        }

        // Keyboard focus: a frame in the text colour, plain in both themes.
        Rectangle {
            objectName: "focusFrame"
            anchors.fill: parent
            radius: 4
            color: "transparent"
            border.width: 2
            border.color: control.Material.foreground
            visible: control.visualFocus
        }
    }
}

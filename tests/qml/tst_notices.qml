import QtQuick 2.15
import QtTest 1.15
import CoreMeasureEnums 1.0
import MeasureEnums 1.0
import Color 1.0
import "measurepagesupport.js" as Support

// A thru whose fixture models are doubtful, measured in the main window as
// a user does it, over a real backend and the simulated analyser: where the
// user sees the warning (the step page, the wizard's step indicator, the
// notification button and drawer, the Results page before Apply) and how
// it goes once the models are measured again without a doubt.
TestCase {
    id: testCase
    name: "ModelNotices"
    when: windowShown
    visible: true

    property var window: null
    readonly property var vna: backend.getVnaDevice()
    readonly property var setups: backend.getFixtureSetups()

    Component {
        id: mainComponent
        Loader { source: "qrc:/qml/main.qml" }
    }

    function sim(line) {
        return harness.analyserExecute(line)
    }

    // A 1-20 GHz band-pass sweep; with a pad that gains at the analyser side
    // of each fixture (a negative shunt conductance, as from a calibration
    // that does not fit the set-up) the gated models are not passive,
    // without it they are.
    function showThru(pad) {
        sim("SIM:SCENe:CLEar")
        sim(pad ? "SIM:SCENe:THRU 1,2,50,2e-10,0.3,1e-13,-0.005" : "SIM:SCENe:THRU 1,2,50,2e-10,0.3,0,0")
    }

    function initTestCase() {
        tryCompare(vna, "isConnected", true, 10000)
        tryCompare(vna, "isReady", true, 10000)
        harness.setPortCount(4)
        tryVerify(function() { return vna.portsCount === 4 }, 10000)
        sim("SENSe1:SWEep:POINts 191")
        sim("SENSe1:FREQuency:STARt 1000000000")
        sim("SENSe1:FREQuency:STOP 20000000000")
    }

    function init() {
        setups.preset()
        var loader = createTemporaryObject(mainComponent, testCase)
        tryCompare(loader, "status", Loader.Ready)
        window = loader.item
        tryCompare(window, "shownPage", window.wizardPage, 10000)
        waitForRendering(window.contentItem)
    }

    function cleanup() {
        window = null
    }

    function measurePage() { return window.wizard.measurePage }
    function measureTab() { return Support.findVisible(measurePage(), "measureTab") }
    function inTab(name) { return Support.find(measureTab(), name) }
    function thruStep() { return setups.setups.get(0).stepModel.get(0) }

    // Measures the thru with the step view's button and waits until the
    // step is calculated and the window has heard of its notices.
    function measureThru() {
        window.wizard.stepIndex = 4
        tryVerify(function() { return measureTab() !== null && Support.findVisible(measureTab(), "thruMeasureButton") })
        mouseClick(Support.findVisible(measureTab(), "thruMeasureButton"))
        tryVerify(function() { return thruStep().thruMeasured === MeasureEnums.MeasureStatus.MEASURED }, 30000,
                  "the thru measured")
        tryCompare(measurePage(), "isMeasuring", false, 10000)
    }

    // The warning mark on the indicator of wizard step index.
    function indicatorMark(index) {
        var marks = Support.findAll(window.wizard.stepper, "stepWarning").filter(function(mark) {
            return mark.parent && mark.parent.stepIndex === index
        })
        return marks.length > 0 ? marks[0] : null
    }

    function warningEntries() {
        var list = []
        for (var i = 0; i < window.notifications.count; ++i) {
            if (window.notifications.get(i).type === "warning")
                list.push(window.notifications.get(i))
        }
        return list
    }

    function test_aDoubtfulThruIsShownWhereTheUserLooks() {
        showThru(true)
        compare(window.unreadNotices, 0)
        verify(!findChild(window.footer, "unreadNoticesMark").visible)
        measureThru()

        // The step: "Step is complete" stays, the warning stands beside it.
        tryVerify(function() { return thruStep().notices.length === 2 }, 10000, "two notices of the step")
        var status = inTab("stepStatus")
        tryCompare(status, "text", "Step is complete")
        compare(status.type, CoreMeasureEnums.RecommendedResult.Correct)
        var mark = inTab("stepNoticeMark")
        tryCompare(mark, "visible", true)
        compare(mark.type, CoreMeasureEnums.RecommendedResult.Warning)
        verify(mark.toolTip.description.indexOf(thruStep().notices[0].summary) >= 0, mark.toolTip.description)
        var count = inTab("stepNoticeText")
        verify(count.visible)
        compare(count.text, "The models carry warnings (2): see the notification panel")
        // Side by side, on one line, once the layout has placed the mark
        // it just showed (at the next frame's polish).
        function markAt() { return mark.mapToItem(measurePage(), 0, 0) }
        function statusAt() { return status.mapToItem(measurePage(), 0, 0) }
        tryVerify(function() { return markAt().x >= statusAt().x + status.width }, 5000,
                  "the mark follows the status text")
        tryVerify(function() { return Math.abs(markAt().y + mark.height / 2 - statusAt().y - status.height / 2) < 10 },
                  5000, "on the same line")

        // The wizard: the step's indicator carries the warning, not an error.
        compare(measurePage().hasError, CoreMeasureEnums.RecommendedResult.Warning)
        var indicator = indicatorMark(4)
        verify(indicator, "the measurement step's indicator mark")
        tryCompare(indicator, "visible", true)
        compare(indicator.type, CoreMeasureEnums.RecommendedResult.Warning)

        // The notification list: one warning per port, the first line first
        // and the detail below it, and the button says they are unread.
        tryVerify(function() { return warningEntries().length === 2 }, 10000, "two warning entries")
        var entries = warningEntries()
        verify(/^\d{1,2}:\d\d: /.test(entries[0].text), entries[0].text)
        verify(entries[1].text.indexOf(thruStep().notices[0].summary) > 0, entries[1].text)
        compare(entries[1].detail, thruStep().notices[0].detail)
        compare(window.unreadNotices, 2)
        var unread = findChild(window.footer, "unreadNoticesMark")
        verify(unread.visible)
        compare(findChild(window.footer, "unreadNoticesCount").text, "2")
        mouseClick(findChild(window.footer, "notificationsButton"))
        tryCompare(window.notificationDrawer, "opened", true, 5000)
        compare(window.unreadNotices, 0)
        verify(!unread.visible, "opening the drawer reads them")
        var list = findChild(window.notificationDrawer.contentItem, "notificationList")
        verify(list, "the notification list")
        // The entries are the list view's delegates (loaders of the entry
        // each type takes).
        var shown = []
        var detail = []
        for (var k = 0; k < list.contentItem.children.length; ++k) {
            var entry = list.contentItem.children[k].item
            if (!entry || !entry.visible)
                continue
            var first = findChild(entry, "summary")
            if (first) {
                shown.push(first)
                detail.push(findChild(entry, "detail"))
            }
        }
        compare(shown.length, 2)
        // The detail, when the notice has one, on lines of its own below.
        for (var d = 0; d < 2; ++d) {
            compare(detail[d].visible, detail[d].text.length > 0)
            if (detail[d].visible)
                verify(detail[d].mapToItem(shown[d].parent, 0, 0).y >= shown[d].y + shown[d].height,
                       "the detail below the first line")
        }
        verify(entries.every(function(e, i) { return e.detail === thruStep().notices[1 - i].detail }))
        mouseClick(findChild(window.footer, "notificationsButton"))
        tryCompare(window.notificationDrawer, "visible", false, 5000)

        // The Results page lists them before Apply.
        window.wizard.stepIndex = 5
        var results = window.wizard.resultsPage
        var panel = Support.find(results, "correctionNotices")
        tryCompare(panel, "visible", true)
        var noticeList = Support.find(results, "correctionNoticeList")
        var listed = []
        tryVerify(function() {
            listed = []
            for (var i = 0; i < noticeList.contentItem.children.length; ++i) {
                var item = noticeList.contentItem.children[i]
                if (item.objectName === "correctionNotice")
                    listed.push(item)
            }
            return listed.length === 2
        }, 5000, "two notices listed")
        var summaries = listed.map(function(item) { return findChild(item, "summary").text })
        compare(summaries.sort(), thruStep().notices.map(function(n) { return n.summary }).sort())
        listed.forEach(function(item) {
            var summary = findChild(item, "summary")
            var detail = findChild(item, "detail")
            var notice = thruStep().notices.filter(function(n) { return n.summary === summary.text })[0]
            compare(detail.text, notice.detail)
            compare(detail.visible, notice.detail.length > 0)
            if (detail.visible)
                verify(detail.y >= summary.y + summary.height, "the detail below the first line")
        })
        compare(Support.find(results, "correctionNoticesTitle").text,
                "Warnings of the fixture models Apply hands to the VNA software (2):")

        // Measured again without a doubt: every mark goes, the list too.
        showThru(false)
        measureThru()
        tryVerify(function() { return thruStep().notices.length === 0 }, 10000)
        tryCompare(window.wizard.measurePage, "hasError", undefined)
        tryCompare(indicator, "visible", false)
        window.wizard.stepIndex = 5
        tryCompare(panel, "visible", false)
        window.wizard.stepIndex = 4
        tryCompare(inTab("stepNoticeMark"), "visible", false)
        verify(!inTab("stepNoticeText").visible)
        compare(window.unreadNotices, 0, "nothing new to read")
    }

    // The list of the Results page follows the models the correction would
    // use: deleting the step's data takes their notices off it.
    function test_theResultsListFollowsTheModels() {
        showThru(true)
        measureThru()
        window.wizard.stepIndex = 5
        var panel = Support.find(window.wizard.resultsPage, "correctionNotices")
        tryCompare(panel, "visible", true)

        thruStep().deleteData()
        tryCompare(panel, "visible", false)
        compare(backend.correctionNotices().length, 0)
        compare(window.wizard.measurePage.hasError, undefined)
    }

    // A note (a lesser doubt) as the backend tells it: listed in the drawer,
    // in the quiet colour, and nothing counts it or marks a page.
    function test_aNoteIsListedAndMarksNothing() {
        backend.notice("The fixture model of the fixture at analyser port 1 is slightly not passive at 20 GHz",
                       "Its largest singular value reaches 1.0004 at 20 GHz.", false)
        tryVerify(function() { return window.notifications.count === 1 }, 5000, "the note listed")
        compare(window.notifications.get(0).type, "note")
        compare(window.notifications.get(0).detail, "Its largest singular value reaches 1.0004 at 20 GHz.")
        compare(window.unreadNotices, 0)
        verify(!findChild(window.footer, "unreadNoticesMark").visible)
        compare(window.pageError, "")
        compare(measurePage().hasError, undefined)

        // The drawer shows it as a notice entry, not in the warning colour.
        mouseClick(findChild(window.footer, "notificationsButton"))
        tryCompare(window.notificationDrawer, "opened", true, 5000)
        var list = findChild(window.notificationDrawer.contentItem, "notificationList")
        var entry = null
        tryVerify(function() {
            for (var k = 0; k < list.contentItem.children.length; ++k) {
                var item = list.contentItem.children[k].item
                if (item && item.visible && findChild(item, "summary"))
                    entry = item
            }
            return entry !== null
        }, 5000, "the note's entry")
        verify(entry.note)
        verify(!Qt.colorEqual(entry.accent, Color.alertBackground), "a note is not drawn as a warning")
        window.notificationDrawer.close()
        tryCompare(window.notificationDrawer, "visible", false, 5000)
    }

    // Actions that fail as a user meets them: the unread count counts each
    // error, and the page where it happened says why on a line of its own
    // until the user moves on.
    function test_anErrorRaisesTheBadgeAndShowsOnItsPage() {
        var line = findChild(window.contentItem, "pageErrorLine")
        verify(line, "the page's error line")
        verify(!line.visible)

        // Apply with nothing measured, on the Results page.
        window.wizard.stepIndex = 5
        var apply = Support.findVisible(window.wizard.resultsPage, "applyButton")
        verify(apply, "the Apply button")
        mouseClick(apply)
        tryCompare(window, "unreadNotices", 1, 10000)
        tryCompare(line, "visible", true)
        compare(findChild(line, "pageErrorText").text, "There is no calculated data")
        compare(findChild(window.footer, "unreadNoticesCount").text, "1")
        // The line sits between the page and the footer, the page's view
        // above it.
        var content = findChild(window.contentItem, "contentView")
        verify(content.mapToItem(null, 0, content.height).y <= line.mapToItem(null, 0, 0).y + 1,
               "the page ends above the line")

        // Another page: the line is that page's no more; the count stays
        // until the drawer is opened.
        window.wizard.stepIndex = 4
        tryCompare(line, "visible", false)
        compare(window.unreadNotices, 1)

        // Bisection asked of a 1x-reflect set-up, on the measurement page.
        setups.correctionMethod = MeasureEnums.CorrectionMethod.BISECT
        setups.setups.get(0).abThruConnectionEnabled = false
        tryVerify(function() { return setups.setups.get(0).stepModel.toVector.length === 2 }, 5000,
                  "a reflection step per fixture")
        setups.setups.get(0).stepModel.toVector[0].measureOpenFromVna()
        tryCompare(window, "unreadNotices", 2, 10000)
        tryCompare(line, "visible", true)
        verify(findChild(line, "pageErrorText").text.indexOf("The bisection method does not support") === 0,
               findChild(line, "pageErrorText").text)
        mouseClick(findChild(window.footer, "notificationsButton"))
        tryCompare(window.notificationDrawer, "opened", true, 5000)
        compare(window.unreadNotices, 0)
        window.notificationDrawer.close()
        tryCompare(window.notificationDrawer, "visible", false, 5000)

        // The line closes with its button.
        window.notifyError("The link to VNA was lost")
        tryCompare(line, "visible", true)
        mouseClick(findChild(line, "pageErrorClose"))
        tryCompare(line, "visible", false)
        compare(window.unreadNotices, 1)
    }

    // A restart for a new display scale starts without the measurements:
    // the question says so when there are some.
    function test_theRestartQuestionNamesTheMeasurementsItLoses() {
        window.openSettings()
        tryCompare(window.stack, "busy", false, 5000)
        var restart = findChild(window.stack.currentItem, "restartDialog")
        verify(restart)
        verify(restart.informativeText.indexOf("lost") < 0, restart.informativeText)
        window.closeSettings()
        tryCompare(window.stack, "busy", false, 5000)

        showThru(false)
        measureThru()
        window.openSettings()
        tryCompare(window.stack, "busy", false, 5000)
        restart = findChild(window.stack.currentItem, "restartDialog")
        verify(restart.informativeText.indexOf("The measurements made so far will be lost") >= 0,
               restart.informativeText)
        window.closeSettings()
        tryCompare(window.stack, "busy", false, 5000)
    }
}

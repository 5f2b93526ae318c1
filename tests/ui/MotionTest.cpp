/*
 * Checks how motion is timed and when it is held back: the named curves, the reduce motion
 * setting, and the slide of a progress fill. Pure calculations are called directly with tables of
 * cases, while the rest runs through small QML scenes and a private D-Bus daemon.
 * AppMotionObject::instance() is shared state, so a test that sets its reduce motion override puts
 * it back to nullopt at the end. A value read straight after a property is set shows what happens
 * before the event loop runs; the waits show where it settles.
 */
#include "AppMotion.h"
#include "AppMotionObject.h"
#include "ProgressFillMotion.h"
#include "QmlTestSupport.h"
#include "ReduceMotionSetting.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

TEST(AppMotion, NamedCurvesAndSprings) {
    EXPECT_EQ(AppMotion::tactile().durationMs, 120);
    EXPECT_EQ(AppMotion::smooth().durationMs, 200);
    EXPECT_GT(AppMotion::tactile().easing.valueForProgress(0.5), 0.6) << "ease-out is ahead at half time";
    EXPECT_NEAR(AppMotion::smooth().easing.valueForProgress(0.5), 0.5, 1e-3);

    struct Case {
        Motion motion;
        double damping;
        int durationMs;
    } const cases[] = {{AppMotion::interactive(), 0.72, 397}, {AppMotion::reveal(), 0.82, 483}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.motion.durationMs, c.durationMs);
        const QEasingCurve& curve = c.motion.easing;
        // The ends must be exact, not merely close, or an animated value would stop slightly off
        // its target.
        EXPECT_DOUBLE_EQ(curve.valueForProgress(0.0), 0.0);
        EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);
        double peak = 0;
        for (int i = 0; i <= 1000; ++i) peak = std::max(peak, curve.valueForProgress(i / 1000.0));
        // An underdamped spring overshoots by exp(-pi * d / sqrt(1 - d^2)).
        const double overshoot = std::exp(-std::numbers::pi * c.damping / std::sqrt(1 - c.damping * c.damping));
        // Damping 0.72 gives an overshoot of about 0.038 and a peak near 1.038; damping 0.82 gives
        // about 0.011 and 1.011. The tolerance of 0.002 is tight enough to tell the two springs
        // apart.
        EXPECT_NEAR(peak, 1.0 + overshoot, 0.002);
        // Just before the end the spring must be almost at rest, otherwise the exact 1.0 that
        // follows would show as a jump.
        EXPECT_NEAR(curve.valueForProgress(0.999), 1.0, 0.0015);
    }
    // With damping 1 the square root in the overshoot formula is zero, so this case can't go
    // through the loop above.
    EXPECT_NEAR(AppMotion::springPosition(0.5, 0.3, 1.0), 1.0, 1e-3) << "critically damped: no overshoot, settles";
}

TEST(AppMotion, QmlAnimationsTakeTheNamedCurves) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quorvel
        NumberAnimation {
            duration: AppMotion.interactiveDuration
            easing: AppMotion.interactiveEasing
        })",
                      QUrl());
    // A failed compile gives a null object, and the assertion then prints the QML errors. Declared
    // after the engine, the object is destroyed before it.
    std::unique_ptr<QObject> animation(component.create());
    ASSERT_TRUE(animation) << component.errorString().toStdString();
    EXPECT_EQ(animation->property("duration").toInt(), AppMotion::interactive().durationMs);
    const auto easing = animation->property("easing").value<QEasingCurve>();
    // Sampled away from 0 and 1, where curves of quite different shape would agree.
    EXPECT_DOUBLE_EQ(easing.valueForProgress(0.3), AppMotion::interactive().easing.valueForProgress(0.3));
}

TEST(AppMotion, OneBehaviourAnimatesNumbersAndColoursUnlessMotionIsReduced) {
    AppMotionObject* motion = AppMotionObject::instance();
    EXPECT_EQ(motion->duration(AppMotionObject::Smooth), AppMotion::smooth().durationMs);
    EXPECT_EQ(motion->duration(AppMotionObject::Fade), 150);
    EXPECT_EQ(motion->duration(AppMotionObject::HandleHover), 100);
    // An explicit false keeps the machine's own setting from deciding whether this test animates.
    motion->setReduceMotionOverride(false);
    test::QmlTestWindow qml;
    ASSERT_TRUE(qml.show(R"(
        Rectangle {
            id: box
            objectName: "box"
            property bool ownerAnimates: true
            width: 10
            color: "black"
            MotionBehavior on width { animated: box.ownerAnimates }
            MotionBehavior on color { motion: AppMotion.Smooth }
        })"))
        << qml.error();
    QQuickItem* box = qml.item("box");
    ASSERT_TRUE(box);
    const auto color = [&] { return box->property("color").value<QColor>(); };

    box->setProperty("width", 100);
    box->setProperty("color", QColor(Qt::white));
    // Without the behaviour the width would be 100 as soon as it was set.
    EXPECT_LT(box->width(), 100) << "on its way";
    EXPECT_NE(color(), QColor(Qt::white));
    EXPECT_TRUE(test::waitUntil([&] { return box->width() == 100 && color() == QColor(Qt::white); }));

    // The owner's verdict turns its animation off, reduce motion turns all off.
    box->setProperty("ownerAnimates", false);
    box->setProperty("width", 40);
    EXPECT_EQ(box->width(), 40);
    motion->setReduceMotionOverride(true);
    // The owner allows animation again, so reduce motion is the one thing left that can make the
    // next changes immediate.
    box->setProperty("ownerAnimates", true);
    box->setProperty("width", 10);
    box->setProperty("color", QColor(Qt::black));
    EXPECT_EQ(box->width(), 10);
    EXPECT_EQ(color(), QColor(Qt::black));
    motion->setReduceMotionOverride(std::nullopt);
}

// The portal tells whether animations are enabled, so its answer is turned round: true means
// motion is not reduced. An answer that can't be used gives nullopt.
TEST(ReduceMotion, PortalValuesAndEnvironment) {
    using S = ReduceMotionSetting;
    EXPECT_EQ(S::fromPortalValue(QVariant(true)), false);
    EXPECT_EQ(S::fromPortalValue(QVariant(false)), true);
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))));
    EXPECT_EQ(S::fromPortalValue(wrapped), true);
    // QVariant would convert this text, and the 0 below, to a false bool. The type has to be
    // checked first, or both would switch reduce motion on.
    EXPECT_EQ(S::fromPortalValue(QVariant(QStringLiteral("false"))), std::nullopt);
    EXPECT_EQ(S::fromPortalValue(QVariant(0)), std::nullopt);
    EXPECT_EQ(S::fromPortalValue(QVariant()), std::nullopt);

    // The variable belongs to the whole process, so its value is kept here and written back after
    // the loop.
    const QByteArray saved = qgetenv("QUORVEL_REDUCE_MOTION");
    // Case and surrounding blanks don't matter: " TRUE " counts as on, while "no" counts as off
    // just like "0".
    struct Case {
        const char* value;
        bool reduce;
    } const cases[] = {{"1", true}, {"true", true}, {" TRUE ", true}, {"0", false}, {"", false}, {"no", false}};
    for (const Case& c : cases) {
        qputenv("QUORVEL_REDUCE_MOTION", c.value);
        EXPECT_EQ(S::fromEnvironment(), c.reduce) << c.value;
        // Without a bus the environment decides.
        EXPECT_EQ(ReduceMotionSetting(QDBusConnection(QStringLiteral("none"))).reduceMotion(), c.reduce) << c.value;
    }
    qputenv("QUORVEL_REDUCE_MOTION", saved);
}

TEST(ReduceMotion, OverrideReachesQml) {
    AppMotionObject* motion = AppMotionObject::instance();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Quorvel\nQtObject { property bool reduce: AppMotion.reduceMotion }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // No event loop runs between the override and the read, so the change has to reach the QML
    // binding at once.
    motion->setReduceMotionOverride(true);
    EXPECT_TRUE(object->property("reduce").toBool());
    motion->setReduceMotionOverride(false);
    EXPECT_FALSE(object->property("reduce").toBool());
    motion->setReduceMotionOverride(std::nullopt);
}

namespace {

// The settings portal's reading side, served on a private bus.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Starting with animations off makes the first answer differ from the setting's initial state,
    // so a test can wait for it.
    bool animations = false;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        // Other keys are answered with a text instead of a bool, a type that fromPortalValue turns
        // down.
        if (group != "org.gnome.desktop.interface" || key != "enable-animations") return QDBusVariant(QString());
        // Wrapped twice, as the portal's Read does.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// A dbus-daemon of the test's own.
class PrivateBus {
public:
    // When the daemon is missing or doesn't start, the address stays empty, and the test skips on
    // that.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        // Without forking, the daemon stays a child of this process and the destructor can end it.
        // The address is printed to file descriptor 1, standard output, where QProcess reads it.
        process_.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(5000)) return;
        // Output can arrive in pieces, so this waits for a whole line. It also gives up when
        // nothing comes for five seconds or the daemon exits.
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Waiting after the kill lets the daemon end before its QProcess is destroyed.
    ~PrivateBus() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

}  // namespace

TEST(ReduceMotion, FollowsTheSettingsPortalOnTheBus) {
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    // Two named connections to the same bus let the fake portal and the setting talk over D-Bus
    // inside one process.
    QDBusConnection host = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-host"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-client"));
    ASSERT_TRUE(host.isConnected());
    FakeSettingsPortal portal;
    // The object is exported before the service name is claimed, so whoever finds the name can
    // already call Read.
    ASSERT_TRUE(host.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(host.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    {
        // The inner scope destroys the setting before its connection is closed below.
        ReduceMotionSetting setting(client);
        EXPECT_FALSE(setting.reduceMotion()) << "nothing is known before the answer";
        EXPECT_TRUE(test::waitUntil([&] { return setting.reduceMotion(); }));

        // The desktop turns animations back on, then unrelated keys change.
        emit portal.SettingChanged("org.gnome.desktop.interface", "enable-animations", QDBusVariant(true));
        EXPECT_TRUE(test::waitUntil([&] { return !setting.reduceMotion(); }));
        // This signal and the next both carry false, so either would turn reduce motion on if the
        // key or the group were ignored.
        emit portal.SettingChanged("org.gnome.desktop.interface", "gtk-theme", QDBusVariant(false));
        emit portal.SettingChanged("org.gnome.desktop.a11y", "enable-animations", QDBusVariant(false));
        // The condition is never true, so this just runs for 100 ms to let the signals arrive.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_FALSE(setting.reduceMotion());
    }
    host.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-host"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
}

#include "MotionTest.moc"

// A report is drawn once at its new width; only a jump slides, and never past
// the time the next report is due.
TEST(ProgressFillMotion, OnlyAJumpSlidesAndEndsBeforeTheNextReport) {
    using Move = ProgressFillMotion::Move;
    // A slide needs a tenth of the bar's width and, on a short bar, a fixed minimum as well: 11 of
    // 100 pixels is over a tenth and still doesn't slide, 12 does. The usual 200 ms is cut to half
    // the time between reports, so 240 gives 120. Half of 150 would be 75, which becomes no slide.
    struct Case {
        Move move;
        int durationMs;
        const char* why;
    } const cases[] = {
        {{-100, -99, 200, false, 700}, 0, "a download's usual step"},
        {{-50, -39, 100, false, 700}, 0, "under the jump"},
        {{-50, -38, 100, false, 700}, 200, "a jump on a short bar"},
        {{-300, -260, 600, false, 700}, 0, "under a tenth of a long bar"},
        {{-300, -240, 600, false, 700}, 200, "a tenth of a long bar"},
        {{-40, -100, 200, false, 700}, 200, "backwards too (a retry)"},
        {{-100, -40, 200, true, 700}, 0, "reduce motion"},
        {{-100, -40, 200, false, std::nullopt}, 0, "the first report: nothing to slide from"},
        {{-100, -40, 200, false, 240}, 120, "reports closer together: half their distance"},
        {{-100, -40, 200, false, 150}, 0, "too close for a slide"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressFillMotion::slideDurationMs(c.move), c.durationMs) << c.why;
}

// The bar as it draws: steps at once, a jump after a pause slides, a report that
// comes while a slide runs stops it where it puts the fill, and reduce motion
// slides nothing.
TEST(QueueProgressBar, DrawsEachReportOnceAndSlidesOnlyAJump) {
    AppMotionObject::instance()->setReduceMotionOverride(false);
    test::QmlTestWindow qml;
    ASSERT_TRUE(qml.show(R"(
        QueueProgressBar {
            objectName: "bar"
            width: 200
            value: 0.5
        })"))
        << qml.error();
    QQuickItem* bar = qml.item("bar");
    QQuickItem* fill = qml.item("fill");
    ASSERT_TRUE(bar && fill);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qml.window()));
    // The fill is shifted left by the part still missing: (1 - 0.5) * 200 = 100 pixels.
    EXPECT_EQ(fill->x(), -100);

    bar->setProperty("value", 0.52);
    EXPECT_EQ(fill->x(), -96) << "a step: at once";
    QTest::qWait(400);  // a quiet spell, as between two reports of a slow download
    // The target is -40, which is 56 pixels away on a bar whose tenth is 20, and the quiet spell
    // leaves time for a slide.
    bar->setProperty("value", 0.8);
    EXPECT_EQ(fill->x(), -96) << "a jump slides";
    // This report follows almost at once, too close for a slide of its own, so the fill goes
    // straight to -0.19 * 200 = -38.
    bar->setProperty("value", 0.81);
    EXPECT_EQ(fill->x(), -38) << "the next report ends the slide where it puts the fill";
    // Longer than a 200 ms slide, so an animation left running would have moved the fill by now.
    QTest::qWait(300);
    EXPECT_EQ(fill->x(), -38) << "and nothing moves it after";

    AppMotionObject::instance()->setReduceMotionOverride(true);
    // Rules out reports being too close together as the reason why the next 102 pixels are crossed
    // at once.
    QTest::qWait(400);
    bar->setProperty("value", 0.3);
    EXPECT_EQ(fill->x(), -140) << "reduce motion: at once";
    AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
}

// A QApplication under one desktop's platform theme, on an X server of the
// test's own, in the application's own control style. Without Xvfb the tests
// skip with the reason.

#include "ControlAccessibility.h"
#include "DesktopBus.h"
#include "Desktops.h"
#include "TestSupport.h"
#include "XSession.h"

#include <QApplication>
#include <QQuickStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    using namespace quorvel::test;
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    QTemporaryDir config;
    const std::optional<Desktop> desktop = currentDesktop();
    QString problem;
    if (!desktop)
        problem = QStringLiteral("QUORVEL_DESKTOP names no desktop");
    else if (!config.isValid() || !setUpDesktop(*desktop, config.path()))
        problem = QStringLiteral("the desktop's configuration could not be written");
    XSession::startForQt(problem);
    // A desktop bus of its own (in place of none), for the screen reader's announcement.
    if (const QString busProblem = startDesktopBus(config.path()); !busProblem.isEmpty())
        ::setenv("QUORVEL_NO_BUS_REASON", busProblem.toUtf8().constData(), 1);
    QApplication app(argc, argv);
    quorvel::ControlAccessibility::install();
    quorvel::test::failTestsOnLayoutLoops();
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    return RUN_ALL_TESTS();
}

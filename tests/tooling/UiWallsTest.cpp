// The check that keeps each screen folder of the QML module to the design
// system, the shared folder and the logic layers, run over a small module tree.
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

struct Outcome {
    int exitCode = -1;
    QString output;
};

// A module with one file of each kind a folder may hold. The shell names a type
// of the layers below for QML: the name is theirs, open to every folder.
void writeModule(const QString& ui) {
    const std::pair<const char*, const char*> files[] = {
        {"design/AppTheme.h", "class AppTheme : public QObject {\n    Q_OBJECT\n    QML_SINGLETON\n};\n"},
        {"design/IconButton.qml", "import QtQuick\nItem {}\n"},
        {"common/PlainTextClipboard.h", "class PlainTextClipboard {};\n"},
        {"common/AlertDialog.qml", "import QtQuick\nimport Quorvel\nItem { IconButton {} }\n"},
        {"shell/AppTypes.h",
         "struct AppViewModelType {\n    Q_GADGET\n    QML_FOREIGN(quorvel::AppViewModel)\n"
         "    QML_NAMED_ELEMENT(AppViewModel)\n};\n"},
        {"queue/QueueScreenModel.h",
         "#include \"PlainTextClipboard.h\"\n#include \"AppTheme.h\"\n#include \"DownloadEngine.h\"\n"
         "class QueueScreenModel : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n};\n"},
        {"queue/QueueView.qml",
         "import QtQuick\nimport Quorvel\n// Unlike LibraryView, no table.\nItem {\n"
         "    required property AppViewModel vm\n    property QueueScreenModel model\n"
         "    Text { text: \"LibraryView\"; color: AppTheme.text }\n    AlertDialog {}\n}\n"},
        {"library/LibraryScreenModel.h",
         "class LibraryScreenModel : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n};\n"},
        {"library/LibraryView.qml", "import QtQuick\nItem {}\n"},
        {"shell/DestinationModel.cpp",
         "#include \"QueueScreenModel.h\"\nauto a = \"queue/QueueView.qml\", b = \"library/LibraryView.qml\";\n"},
    };
    for (const auto& [path, text] : files)
        ASSERT_TRUE(test::writeFile(ui + u'/' + QLatin1String(path), QByteArray(text)));
}

Outcome check(const QString& ui) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(test::sourceDir() + QStringLiteral("/tools/check_ui_walls.py"), {ui});
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

}  // namespace

// Each folder using what it may: the design system, the shared folder, the
// logic layers, the shell hosting the screens; names in comments and texts are
// no use.
TEST(UiWalls, AModuleThatKeepsToItsWallsPasses) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    writeModule(temp.path());
    const Outcome outcome = check(temp.path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.isEmpty()) << outcome.output.toStdString();
}

// One wrong use added to the module above fails the check, naming the file and
// the folder it reaches into.
TEST(UiWalls, EveryWayOfReachingIntoAnotherFolderFails) {
    const struct {
        const char* path;
        const char* text;
        const char* reported;
    } cases[] = {
        {"queue/QueueRowCommands.cpp", "#include \"LibraryScreenModel.h\"\n", "library/"},
        {"queue/QueueRowView.qml", "import QtQuick\nimport Quorvel\nItem { LibraryView {} }\n", "library/"},
        {"queue/QueueRowView.qml", "import QtQuick\nItem { property LibraryScreenModel m }\n", "library/"},
        {"queue/QueueRowView.qml", "import QtQuick\nimport \"../library\"\nItem {}\n", "library/"},
        {"library/LibraryMenu.cpp", "auto u = \"qrc:/qt/qml/Quorvel/queue/QueueView.qml\";\n", "queue/"},
        {"common/QueueRows.h", "#include \"QueueScreenModel.h\"\n", "queue/"},
        {"design/Banner.qml", "import QtQuick\nimport Quorvel\nItem { AlertDialog {} }\n", "common/"},
        {"extras/Extra.qml", "import QtQuick\nItem {}\n", "extras/ is a folder with no rule"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        writeModule(temp.path());
        ASSERT_TRUE(test::writeFile(temp.filePath(QLatin1String(c.path)), QByteArray(c.text)));
        const Outcome outcome = check(temp.path());
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QLatin1String(c.path))) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QLatin1String(c.reported))) << outcome.output.toStdString();
    }
}

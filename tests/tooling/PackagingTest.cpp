// The installed tree as a packager or a user installing for themselves gets it,
// checked with the desktop's own tools where they are installed.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// exitCode keeps -1 unless the process ended by itself, so a program that could not start, crashed
// or ran out of time can never be mistaken for one that returned 0.
struct ProcessOutcome {
    int exitCode = -1;
    QString output;  // both streams
};

// Runs a program to its end and hands back its exit code with both output streams in one string,
// so that a failed check can print whatever the tool said. The default environment is this test's
// own; the tests that redirect HOME, the XDG folders or DESTDIR pass a changed copy.
ProcessOutcome run(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that asks a question reads end of file here and does not wait for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // False after two minutes, and also when the program could not be started. Both give the
    // default outcome: -1 and no output. The second wait lets the killed process end before its
    // QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    ProcessOutcome result;
    // After a crash exitCode() has no meaning, so -1 stays; the output is still kept for the
    // message.
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// `cmake --install` of the build tree into `prefix`.
void install(const QString& prefix) {
    // ASSERT_EQ returns from the function it stands in without a value, which is why this helper
    // returns void.
    const ProcessOutcome installed =
        run(QStringLiteral(QUORVEL_CMAKE_COMMAND),
            {QStringLiteral("--install"), test::buildDir(), QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
}

QString entryIn(const QString& prefix) {
    return prefix + QStringLiteral("/share/applications/app.quorvel.Quorvel.desktop");
}

}  // namespace

// Two checks on one installed entry: the validator judges its text, then a real launch shows that
// its Exec line leads to the program under this prefix. For the launch the installed binary is
// replaced by a script that writes down its arguments.
TEST(Packaging, TheDesktopEntryIsValidAndStartsTheInstalledProgramFromAnyPrefix) {
    QTemporaryDir temp;
    // Not on PATH, and with characters the entry has to quote.
    const QString prefix = temp.filePath(QStringLiteral("my apps $HOME"));
    install(prefix);
    // Checked before the skip below, so the install itself is tested even on a machine without the
    // desktop tools.
    ASSERT_TRUE(QFile::exists(entryIn(prefix)));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (validator.isEmpty() || gio.isEmpty()) GTEST_SKIP() << "desktop-file-validate or gio is not installed";

    const ProcessOutcome validated = run(validator, {entryIn(prefix)});
    EXPECT_EQ(validated.exitCode, 0);
    // The validator can print warnings or hints and still exit with 0, so the exit code alone
    // would let them through.
    EXPECT_EQ(validated.output.toStdString(), "") << "no errors, warnings or hints";

    // The desktop's launcher finds the installed program through Exec alone.
    const QString received = temp.filePath(QStringLiteral("received"));
    // printf repeats its format for each argument, giving one line per argument: a link split in
    // two, or an added argument, would show as a second line. The last parameter asks for an
    // executable file.
    ASSERT_TRUE(test::writeFile(prefix + QStringLiteral("/bin/quorvel"),
                                "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + received.toUtf8() + "'\n", true));
    const ProcessOutcome launched =
        run(gio, {QStringLiteral("launch"), entryIn(prefix), QStringLiteral("quorvel://download?url=x")});
    EXPECT_EQ(launched.exitCode, 0) << launched.output.toStdString();
    // The end of the launch command does not prove that the started program has written its file
    // yet, so the test polls until there is content.
    EXPECT_TRUE(test::waitUntil([&] { return !test::readFile(received).isEmpty(); }));
    // The exact text shows that the link came as a single argument, with its "?" and "="
    // untouched.
    EXPECT_EQ(test::readFile(received), "quorvel://download?url=x\n");
}

// The install itself brings the prefix's MIME and desktop databases up to date,
// so a file manager knows ".webloc" files and the desktop finds the handler of
// the "quorvel:" scheme without a further step.
TEST(Packaging, APerUserInstallClaimsItsLinksButNotTextFiles) {
    // Looked up before anything is installed, so one missing tool skips the whole test and not
    // just a part of its checks.
    const QStringList tools{QStringLiteral("update-desktop-database"), QStringLiteral("update-mime-database"),
                            QStringLiteral("xdg-mime"), QStringLiteral("gio")};
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool.toStdString() << " is not installed";
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));

    // xdg-mime splits its search path at blanks: this prefix has none.
    QTemporaryDir home;
    // With the temporary folder as HOME, this is where a per-user install goes: ".local/share" is
    // the default XDG data folder.
    const QString prefix = home.filePath(QStringLiteral(".local"));
    install(prefix);
    // These two caches are what update-desktop-database and update-mime-database write; the test
    // never runs either tool itself, so the files must come from the install.
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/share/applications/mimeinfo.cache")));
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/share/mime/mime.cache")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdg-mime looks at these variables to choose a desktop's own way of answering. Without them
    // the result does not depend on the session the test runs in.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(name));
    // Every data and configuration search path now ends inside the temporary home. Otherwise a
    // handler installed on the machine, or the user's own choice of default, could answer the
    // queries below.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), prefix + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral(".config")));
    // Asks for the default handler of one type. Trimming removes the final newline, so "no
    // handler" compares equal to an empty string; an error message would be part of the output and
    // fail the comparison.
    const auto defaultFor = [&](const char* type) {
        return run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)},
                   environment)
            .output.trimmed()
            .toStdString();
    };
    EXPECT_EQ(defaultFor("x-scheme-handler/quorvel"), "app.quorvel.Quorvel.desktop");
    EXPECT_EQ(defaultFor("application/x-mswinurl"), "app.quorvel.Quorvel.desktop");
    EXPECT_EQ(defaultFor("application/x-webloc"), "app.quorvel.Quorvel.desktop");
    // Only this prefix is searched, so an empty answer means that the installed entry does not
    // claim plain text.
    EXPECT_EQ(defaultFor("text/plain"), "");

    // The desktop reads a link file as a web location, not as any XML document.
    const QString link = home.filePath(QStringLiteral("a.webloc"));
    // The content is ordinary XML with a property list inside, so a generic XML type would be a
    // plausible wrong answer.
    ASSERT_TRUE(test::writeFile(link,
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>URL</key><string>https://example.com/</string></dict></plist>\n"));
    // Run in the same environment as the queries, so the type comes from the MIME database just
    // installed under the prefix.
    const ProcessOutcome type =
        run(QStandardPaths::findExecutable(QStringLiteral("gio")),
            {QStringLiteral("info"), QStringLiteral("--attributes=standard::content-type"), link}, environment);
    EXPECT_TRUE(type.output.contains(QStringLiteral("standard::content-type: application/x-webloc")))
        << type.output.toStdString();
}

// A packager's staged install (DESTDIR) leaves the databases to the package's
// own scripts.
TEST(Packaging, AStagedInstallWritesNoDatabases) {
    QTemporaryDir stage;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the prefix: with a stage of /tmp/s, files for
    // /usr/local/share land in /tmp/s/usr/local/share and the real /usr/local is left alone.
    environment.insert(QStringLiteral("DESTDIR"), stage.path());
    const ProcessOutcome installed =
        run(QStringLiteral(QUORVEL_CMAKE_COMMAND),
            {QStringLiteral("--install"), test::buildDir(), QStringLiteral("--prefix"), QStringLiteral("/usr/local")},
            environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString share = stage.path() + QStringLiteral("/usr/local/share");
    // The entry and the MIME package must be there first; without these checks an install that
    // copied nothing would also pass the two absence checks below.
    EXPECT_TRUE(QFile::exists(share + QStringLiteral("/applications/app.quorvel.Quorvel.desktop")));
    EXPECT_TRUE(QFile::exists(share + QStringLiteral("/mime/packages/app.quorvel.Quorvel.xml")));
    EXPECT_FALSE(QFile::exists(share + QStringLiteral("/applications/mimeinfo.cache")));
    EXPECT_FALSE(QFile::exists(share + QStringLiteral("/mime/mime.cache")));
}

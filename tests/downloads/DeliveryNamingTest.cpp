// How a delivered file is named and placed, and whether its subtitles arrived.

#include "DeliveryNaming.h"
#include "JobPipeline.h"
#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drops every event and always reports the job as current. The pipeline needs a channel to be
// built, but these tests only ask it for a destination and never run the job.
class SilentChannel final : public JobChannel {
public:
    bool isCurrent() const override { return true; }
    void send(JobEvent) override {}
    void sendDelivered(JobEvent) override {}
    void post(JobEvent) override {}
};

// The rows below fill this by position, so a new field belongs at the end; put in the middle, it
// would shift their values.
struct Naming {
    QString file;  // the file in the workspace
    std::optional<QString> customFilename;
    QString pattern = QStringLiteral("{title}");
    std::optional<QString> uploader;
    std::optional<double> trimIn;
    std::optional<double> trimOut;
    // Unset leaves it to the trim times whether the name gets the suffix. False says that the file
    // was not cut after all, and overrides them.
    std::optional<bool> isTrimmedCut;
};

class DeliveryNames : public ::testing::Test {
protected:
    // Goes through a whole `JobPipeline` rather than calling `DeliveryNaming` directly, so that
    // the way the request's options reach the naming is tested too. The file need not exist: only
    // its path is handed over.
    DeliveryNaming::Destination destinationOf(const Naming& n) {
        JobRequest request = requestFor(QStringLiteral("https://www.example.com/v.mp4"), id);
        request.options.customFilename = n.customFilename;
        request.options.trimIn = n.trimIn;
        request.options.trimOut = n.trimOut;
        // `requestFor` has to have filled in the metadata, as it is dereferenced here without a
        // check.
        request.metadata->uploader = n.uploader;
        JobPipeline pipeline(request, folders.downloads(), OutputPathTemplate(n.pattern),
                             JobServices{runner, *resolver, store, 1}, channel, {});
        return pipeline.destination(workspace.directory() + QLatin1Char('/') + n.file, std::nullopt, n.isTrimmedCut);
    }

    // The order of these members matters, as they are initialised from top to bottom: `store`
    // needs `folders`, and `workspace` needs both `store` and `id`.
    const QUuid id = QUuid::createUuid();
    JobFolders folders;
    // Each tool call ends with exit code 1, so no expected name can depend on what a tool prints.
    ScriptedRunner runner{[](const ScriptedRunner::Call&) { return ScriptedRunner::exited(1); }};
    std::shared_ptr<FixedResolver> resolver = toolsAt(QStringLiteral("/opt/tools"));
    LiveArtifactStore store{folders.workspaces()};
    JobWorkspace workspace = store.makeWorkspace(id);
    SilentChannel channel;
};

}  // namespace

TEST_F(DeliveryNames, PatternCustomNameAndTrimDecideTheName) {
    struct Case {
        const char* name;
        Naming naming;
        // Relative to the download folder; empty means that folder itself.
        QString folder;
        QString fileName;
    };
    // A name may take 200 bytes of UTF-8. With ".mp4" that leaves 196 for the stem, and "
    // (trimmed)" takes 10 more, leaving 186. If the extension is what is too long, it is cut
    // instead: "x (trimmed)." is 12 bytes, so 188 letters remain. A suffix already in the title is
    // taken off before the pattern is applied and put back at the end, which is why it follows
    // "Chan" and appears once.
    const Case cases[] = {
        {"pattern title", {"talk.mp4"}, "", "talk.mp4"},
        {"cleaned custom name", {"x.mp4", "  My: clip/part?  "}, "", "My- clip-part.mp4"},
        {"blank custom name", {"x.mp4", "   "}, "", "x.mp4"},
        {"custom name keeps its own dots", {"x.mp4", "clip.mp4"}, "", "clip.mp4.mp4"},
        {"custom name of removed characters only", {"x.mp4", "?*"}, "", "x.mp4"},
        {"no extension", {"notes"}, "", "notes"},
        {"no extension, custom name", {"notes", "memo"}, "", "memo"},
        {"folders apply to a custom name too", {"x.mp4", "mine", "{channel}/{title}", "Chan"}, "Chan", "mine.mp4"},
        {"start of 0 alone is no trim", {"talk.mp4", {}, "{title}", {}, 0}, "", "talk.mp4"},
        {"start of 0 with an end is a trim", {"talk.mp4", {}, "{title}", {}, 0, 30}, "", "talk (trimmed).mp4"},
        {"suffix once, at the end",
         {"talk (trimmed).mp4", {}, "{title} - {channel}", "Chan", 5},
         "",
         "talk - Chan (trimmed).mp4"},
        {"uncut download keeps its name",
         {"talk (trimmed).mp4", {}, "{title}", {}, 5, {}, false},
         "",
         "talk (trimmed).mp4"},
        {"custom name of a cut", {"x.mp4", "mine", "{title}", {}, 5}, "", "mine (trimmed).mp4"},
        {"title cleaned first", {"#tag My  Video [abc].mp4"}, "", "My Video [abc].mp4"},
        {"a long name fills the whole budget", {"x.mp4", QString(300, u'a')}, "", QString(196, u'a') + ".mp4"},
        {"a long cut keeps its suffix within the budget",
         {"x.mp4", QString(300, u'a'), "{title}", {}, 5},
         "",
         QString(186, u'a') + " (trimmed).mp4"},
        // An absurd extension leaves the stem no room: the whole name is cut.
        {"a long extension is cut too", {"x." + QString(210, u'e')}, "", "x." + QString(198, u'e')},
        {"a stem never cut to nothing",
         {QStringLiteral("\u65E5.") + QString(197, u'e')},
         "",
         QStringLiteral("\u65E5.") + QString(196, u'e')},
        {"a long extension of a cut",
         {"x." + QString(195, u'e'), {}, "{title}", {}, 5},
         "",
         "x (trimmed)." + QString(188, u'e')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeliveryNaming::Destination destination = destinationOf(c.naming);
        EXPECT_EQ(destination.directory,
                  c.folder.isEmpty() ? folders.downloads() : folders.downloads() + QLatin1Char('/') + c.folder);
        EXPECT_EQ(destination.fileName, c.fileName);
    }
}

// Checks rules that hold for any name instead of exact results, then really moves a file under
// each one, so that a name the file system refuses would show.
TEST_F(DeliveryNames, HostileNamesStayInTheDownloadFolderAndNeverFailTheMove) {
    // The letter takes two bytes, so a limit counted in characters would let this title through.
    const QString longTitle = QString(150, QChar(0xE9));  // 300 bytes of UTF-8
    // The names in the first column must themselves be ones that can be created, as each is
    // written to the workspace. The longest is 120 two-byte letters and ".mp4", 244 bytes; the
    // suffix would bring it to 254, still over the 200 allowed for delivery.
    const Naming cases[] = {
        {"x.mp4", QStringLiteral("..")},
        {"x.mp4", QStringLiteral("../../x")},
        {"x.mp4", QStringLiteral("a/b")},
        {"x.mp4", longTitle},
        {"x.mp4", QStringLiteral("a\u0001b\nc\u202Ed")},
        {"x.mp4", {}, QStringLiteral("{channel}/{title}"), QStringLiteral("../..")},
        {"x.mp4", {}, QStringLiteral("{channel}/../{title}"), QStringLiteral("/etc")},
        {"...mp4"},
        {".hidden.mp4"},
        {longTitle.left(120) + QStringLiteral(".mp4"),
         {},
         QStringLiteral("{title}"),
         {},
         5},  // as long as a file name gets
        {QStringLiteral("a\u0007b.mp4")},
        {QStringLiteral("x.") + QString(240, u'e')},
        {QStringLiteral("x.") + QString(240, u'e'), longTitle},
    };
    const QString root = QFileInfo(folders.downloads()).absoluteFilePath() + QLatin1Char('/');
    for (const Naming& n : cases) {
        SCOPED_TRACE((n.file + " / " + n.customFilename.value_or("") + " / " + n.uploader.value_or("")).toStdString());
        // `prepare` returns an error or nothing, so an empty result is the success.
        ASSERT_FALSE(workspace.prepare().has_value());
        const QString source = workspace.directory() + QLatin1Char('/') + n.file;
        ASSERT_TRUE(writeFile(source, "media"));
        const DeliveryNaming::Destination destination = destinationOf(n);
        // Bytes are counted, not characters, since that is how the usual Linux file systems limit
        // a name.
        EXPECT_LE(destination.fileName.toUtf8().size(), 200);
        // A leading dot would hide the delivered file from the user.
        EXPECT_FALSE(destination.fileName.startsWith(u'.')) << destination.fileName.toStdString();
        if (n.file.endsWith(QLatin1String(".mp4")) && n.file != QLatin1String(".hidden.mp4")) {
            EXPECT_TRUE(destination.fileName.endsWith(QLatin1String(".mp4"))) << destination.fileName.toStdString();
        }

        const Result<QString, WorkspaceError> moved =
            workspace.moveArtifact(source, destination.directory, destination.fileName);
        ASSERT_TRUE(moved.isOk()) << moved.error().message.toStdString();
        // Canonical paths have links and ".." resolved, so a name that climbs out cannot pass by
        // its spelling, and a temporary folder reached through a link still matches. The added
        // slash keeps a sibling folder whose name merely begins alike from matching.
        EXPECT_TRUE(QFileInfo(moved.value()).canonicalFilePath().startsWith(QDir(root).canonicalPath() + '/'))
            << moved.value().toStdString();
        EXPECT_EQ(readFile(moved.value()), QByteArray("media"));
        // The file must land under the very name that was computed, neither altered nor numbered.
        EXPECT_EQ(QFileInfo(moved.value()).fileName(), destination.fileName);
    }
}

TEST_F(DeliveryNames, ACutsOwnNameInTheWorkspaceIsAFileNameWithTheSourcesExtension) {
    // A single visible letter of 1 + 2 * 100 = 201 bytes. It cannot be shortened without splitting
    // the letter from its marks.
    const QString marks100 = QStringLiteral("a") + QString(100, QChar(0x0301));
    struct Case {
        const char* name;
        QString source;
        QString cut;
    };
    // The stem has 186 bytes beside " (trimmed).mp4". Where nothing showable is left of it,
    // "Untitled" takes its place. A bare ".mp4" counts as an extension without a title here,
    // although `splitName` takes a name with only a leading dot as all stem. In ".mp4.mp4" the
    // last dot splits, and the stem loses its own leading dot.
    const Case cases[] = {
        {"a title", "talk.mp4", "talk (trimmed).mp4"},
        {"already trimmed", "talk (trimmed).webm", "talk (trimmed).webm"},
        {"a letter under a hundred marks", marks100 + ".mp4", "Untitled (trimmed).mp4"},
        {"blanks alone", QString(199, u' ') + ".mp4", "Untitled (trimmed).mp4"},
        {"a title \".mp4\"", ".mp4.mp4", "mp4 (trimmed).mp4"},
        {"a name that is all extension", ".mp4", "Untitled (trimmed).mp4"},
        {"a long title", QString(300, u'x') + ".mkv", QString(186, u'x') + " (trimmed).mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeliveryNaming::cutFileName(c.source), c.cut);
    }
    // Every letter with 93 to 99 marks: the name fits, keeps its extension and shows.
    for (int marks = 90; marks <= 100; ++marks) {
        SCOPED_TRACE(marks);
        // The range crosses the limit: 92 marks make 185 bytes and fit in 186, 93 make 187 and do
        // not.
        const QString cut = DeliveryNaming::cutFileName(QStringLiteral("a") + QString(marks, QChar(0x0301)) + ".mp4");
        EXPECT_TRUE(cut.endsWith(QLatin1String(" (trimmed).mp4"))) << cut.toStdString();
        EXPECT_FALSE(cut.startsWith(u'.'));
        EXPECT_LE(cut.toUtf8().size(), 200);
        // The cut's name is then the source for the delivered name, as in a real job. The second
        // pass must neither double the suffix nor lose the extension while shortening.
        const QString delivered = destinationOf({cut, {}, QStringLiteral("{title}"), {}, 5}).fileName;
        EXPECT_TRUE(delivered.endsWith(QLatin1String(" (trimmed).mp4"))) << delivered.toStdString();
        EXPECT_LE(delivered.toUtf8().size(), 200);
    }
}

TEST_F(DeliveryNames, TrimSuffixAndFreeNames) {
    EXPECT_EQ(DeliveryNaming::withTrimSuffix("talk.mp4"), "talk (trimmed).mp4");
    EXPECT_EQ(DeliveryNaming::withTrimSuffix("talk (trimmed).mp4"), "talk (trimmed).mp4");
    EXPECT_EQ(DeliveryNaming::withTrimSuffix("notes"), "notes (trimmed)");
    // The dot belongs to a folder, so it must not be taken for the start of an extension.
    EXPECT_EQ(DeliveryNaming::withTrimSuffix("/a.b/notes"), "/a.b/notes (trimmed)");
    EXPECT_EQ(DeliveryNaming::withTrimSuffix("/m/talk.mp4"), "/m/talk (trimmed).mp4");

    const QString folder = folders.root.filePath(QStringLiteral("Movies"));
    ASSERT_TRUE(writeFile(folder + "/talk.mp4", "1"));
    ASSERT_TRUE(writeFile(folder + "/talk 2.mp4", "2"));
    ASSERT_TRUE(QDir().mkpath(folder + "/talk 3.mp4"));  // a folder is taken too
    // A check that follows links would report this name as free, because the target does not
    // exist.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(folder + "/talk 4.mp4").constData()),
              0);  // and a dangling link
    // Numbers start at 2 and go before the extension. The plain name and 2, 3 and 4 are taken, so
    // 5 is the first free one.
    EXPECT_EQ(JobWorkspace::nonCollidingPath(folder + "/talk.mp4"), folder + "/talk 5.mp4");
    // A free path comes back unchanged; it is numbered only after the file is written below.
    EXPECT_EQ(JobWorkspace::nonCollidingPath(folder + "/notes"), folder + "/notes");
    ASSERT_TRUE(writeFile(folder + "/notes", "n"));
    EXPECT_EQ(JobWorkspace::nonCollidingPath(folder + "/notes"), folder + "/notes 2");
}

TEST_F(DeliveryNames, ANameSplitsAtItsLastDotUnlessThatDotLeadsOrEnds) {
    struct Case {
        const char* name;
        const char* stem;
        const char* extension;
    };
    // The extension comes back without its dot. A dot that leads or ends the name stays in the
    // stem with an empty extension, so nothing of the name is lost.
    const Case cases[] = {
        {"talk.mp4", "talk", "mp4"},       {"a.b.mp4", "a.b", "mp4"}, {".hidden", ".hidden", ""},
        {".hidden.mp4", ".hidden", "mp4"}, {"notes.", "notes.", ""},  {"notes", "notes", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeliveryNaming::splitName(QString::fromUtf8(c.name)),
                  std::make_pair(QString::fromUtf8(c.stem), QString::fromUtf8(c.extension)))
            << c.name;
    EXPECT_EQ(DeliveryNaming::withTrimSuffix(".hidden"), ".hidden (trimmed)");
}

// The answer has three values: true and false where it can be checked, and unset where no
// subtitles were asked for or nothing can tell.
TEST_F(DeliveryNames, SubtitlesAreCheckedOnlyWhereTheyCanBeTold) {
    const QString folder = folders.root.filePath(QStringLiteral("Movies"));
    const QString media = folder + "/talk.mp4";
    ASSERT_TRUE(writeFile(media, "m"));
    // Near misses that must not count: another file's subtitles, a stem in different case, and a
    // text file.
    for (const char* other : {"talk 2.srt", "Talk.srt", "talk.txt"}) ASSERT_TRUE(writeFile(folder + "/" + other, "x"));
    EXPECT_FALSE(DeliveryNaming::hasSubtitleSidecar(media));
    // A language part may stand between the stem and the extension, and the extension's case is
    // ignored, unlike that of the stem.
    for (const char* side : {"talk.srt", "talk.en.vtt", "talk.SRT"}) {
        const QString path = folder + "/" + side;
        ASSERT_TRUE(writeFile(path, "x"));
        EXPECT_TRUE(DeliveryNaming::hasSubtitleSidecar(media)) << side;
        // Removed each time, so that every name has to be recognised by itself and none is left
        // for the checks below.
        QFile::remove(path);
    }

    QString probeOutput;
    // Captures `probeOutput` by reference, so changing the string changes what the next ffprobe
    // call prints.
    ScriptedRunner probe([&](const ScriptedRunner::Call&) { return ScriptedRunner::exited(0, probeOutput); });
    JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    const QString ffprobe = QStringLiteral("/opt/tools/ffprobe");
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, ffprobe, probe), std::nullopt);

    request.options.downloadSubtitles = true;
    // Any subtitle stream makes ffprobe print something, while empty output with exit code 0 means
    // there is none. No sidecar is present at this point, so the answer comes from the probe
    // alone.
    probeOutput = QStringLiteral("2\n");
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, ffprobe, probe), true);
    probeOutput.clear();
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, ffprobe, probe), false);
    // Embedded subtitles can only be seen with ffprobe; without it the answer is unset, not false.
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, std::nullopt, probe), std::nullopt);

    request.options.subtitleMode = SubtitleMode::separateFile;
    // Separate files are looked for in the folder, so a missing ffprobe does not matter.
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, std::nullopt, probe), false);
    request.options.subtitleMode = SubtitleMode::embedded;
    request.options.quality = DownloadQuality::audioOnly();  // audio always gets separate files
    ASSERT_TRUE(writeFile(folder + "/talk.en.srt", "x"));
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, std::nullopt, probe), true);

    request.options.trimIn = 10;  // only a section was downloaded: none were asked for
    request.options.trimOut = 20;
    // Unset although subtitles are still switched on and "talk.en.srt" still lies beside the
    // media: the trim is considered before either of them.
    EXPECT_EQ(DeliveryNaming::subtitlesDelivered(request, media, ffprobe, probe), std::nullopt);
}

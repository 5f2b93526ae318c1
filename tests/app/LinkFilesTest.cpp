/*
 * Checks how links are taken out of dropped files, from the bytes of one property list up to
 * batches delivered on the main thread. BinaryPropertyList is tested on bytes in memory, while
 * LinkFiles and LinkFileReader get real files that the fixture writes to a temporary directory.
 * The path's extension decides how the contents are read, and unusable input yields an empty list
 * rather than an error. Tests that check log lines create their LogCapture before the reads, and
 * their expected lines follow the order of those reads.
 */
#include "BinaryPropertyList.h"
#include "LinkFileReader.h"
#include "LinkFiles.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;
using test::LogCapture;

namespace {

// Binary property lists written by Python's plistlib (an independent writer).
// {"URL": "https://example.com/watch?v=abc"}
const QByteArray kAsciiPlist = QByteArray::fromBase64(
    "YnBsaXN0MDDRAQJTVVJMXxAfaHR0cHM6Ly9leGFtcGxlLmNvbS93YXRjaD92PWFiYwgLDwAAAAAAAAEBAAAAAAAAAAMAAAAAAAAAAAAAAAAAAAAx");
// {"URL": "https://example.com/vidéo/ü"}: a UTF-16 string
const QByteArray kUtf16Plist = QByteArray::fromBase64(
    "YnBsaXN0MDDRAQJTVVJMbxAbAGgAdAB0AHAAcwA6AC8ALwBlAHgAYQBtAHAAbABlAC4AYwBvAG0ALwB2AGkAZADpAG8ALwD8CAsPAAAAAAAAAQEAAA"
    "A"
    "AAAAAAwAAAAAAAAAAAAAAAAAAAEg=");
// 20 other keys and "URL": counts beyond 14 follow the marker as integers
const QByteArray kManyKeysPlist = QByteArray::fromBase64(
    "YnBsaXN0MDDfEBUBAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSpTVVJMU2swMFNrMDFTazAyU2swM1NrMDRTazA1U2swNl"
    "NrMDdTazA4U2swOVNrMTBTazExU2sxMlNrMTNTazE0U2sxNVNrMTZTazE3U2sxOFNrMTlfEBhodHRwczovL2V4YW1wbGUub3JnL21hbnlSdjBSdjFS"
    "djJSdjNSdjRSdjVSdjZSdjdSdjhSdjlTdjEwU3YxMVN2MTJTdjEzU3YxNFN2MTVTdjE2U3YxN1N2MThTdjE5CDU5PUFFSU1RVVldYWVpbXF1eX2BhY"
    "m"
    "kp6qtsLO2uby/wsbKztLW2t7i5gAAAAAAAAEBAAAAAAAAACsAAAAAAAAAAAAAAAAAAADq");
// {"URL": 42}
const QByteArray kNotStringPlist =
    QByteArray::fromBase64("YnBsaXN0MDDRAQJTVVJMECoICw8AAAAAAAABAQAAAAAAAAADAAAAAAAAAAAAAAAAAAAAEQ==");
// {"Outer": {"URL": "https://example.com/nested"}}: not at the top level
const QByteArray kNestedPlist = QByteArray::fromBase64(
    "YnBsaXN0MDDRAQJVT3V0ZXLRAwRTVVJMXxAaaHR0cHM6Ly9leGFtcGxlLmNvbS9uZXN0ZWQICxEUGAAAAAAAAAEBAAAAAAAAAAUAAAAAAAAAAAAAAA"
    "A"
    "AAAA1");
// ["https://example.com/x"]: the top object is no dictionary
const QByteArray kArrayPlist = QByteArray::fromBase64(
    "YnBsaXN0MDChAV8QFWh0dHBzOi8vZXhhbXBsZS5jb20veAgKAAAAAAAAAQEAAAAAAAAAAgAAAAAAAAAAAAAAAAAAACI=");

// The ASCII plist with one letter of its link replaced by a byte no ASCII string holds.
QByteArray withHighByte(QByteArray data) {
    // The argument is a copy, so the shared constant keeps its bytes. One byte is swapped for
    // another and the length stays the same, so offsets and trailer still fit and only the
    // string's content can be the reason for a refusal.
    const qsizetype at = data.indexOf("example");
    data[at] = char(0xE9);
    return data;
}

// The body goes in unescaped, so callers write an ampersand as &amp; themselves and can also pass
// elements that do not belong together.
QByteArray xmlWebloc(const QByteArray& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           dictBody + "\n</dict>\n</plist>\n";
}

class LinkFilesTest : public ::testing::Test {
protected:
    // Uses EXPECT_TRUE because the fatal ASSERT macros need a function that returns void. After a
    // failed write the test goes on and fails again at its reads.
    QString write(const QString& name, const QByteArray& contents) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeFile(path, contents));
        return path;
    }
    // GoogleTest builds a new fixture for each test and QTemporaryDir deletes its folder when
    // destroyed, so equal file names in two tests do not meet.
    QTemporaryDir dir;
};

}  // namespace

TEST(BinaryPropertyList, ReadsTheTopLevelTextUnderAKey) {
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<QString> url;
    };
    // Inputs with a value cover the two string encodings and the long counts; the others must give
    // nullopt. Cutting one byte off the end matters because the trailer is found by counting 32
    // bytes back from the end, so every field in it is then read one byte off.
    const Case cases[] = {
        {"ascii", kAsciiPlist, QStringLiteral("https://example.com/watch?v=abc")},
        {"utf-16", kUtf16Plist, QStringLiteral("https://example.com/vid\u00e9o/\u00fc")},
        {"extended counts", kManyKeysPlist, QStringLiteral("https://example.org/many")},
        {"number value", kNotStringPlist, std::nullopt},
        {"nested only", kNestedPlist, std::nullopt},
        {"array at the top", kArrayPlist, std::nullopt},
        {"header only", "bplist00", std::nullopt},
        {"truncated trailer", kAsciiPlist.left(kAsciiPlist.size() - 1), std::nullopt},
        {"byte above 0x7f in an ASCII string", withHighByte(kAsciiPlist), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinaryPropertyList::topLevelString(c.data, QStringLiteral("URL")), c.url) << c.name;
    // Asks the 21-entry dictionary for another key than URL, so a reader that pairs keys with the
    // wrong values is noticed.
    EXPECT_EQ(BinaryPropertyList::topLevelString(kManyKeysPlist, QStringLiteral("k07")), QStringLiteral("v7"));
    // Keys in a property list match by exact case, unlike the "url=" lines of shortcut files,
    // which are accepted in either case.
    EXPECT_EQ(BinaryPropertyList::topLevelString(kAsciiPlist, QStringLiteral("url")), std::nullopt);
}

// Damaged and hostile inputs must end in "no value", never in a read outside the
// data (run under AddressSanitizer to see that, too).
TEST(BinaryPropertyList, SurvivesSeededRandomDamage) {
    // The fixed seed makes a failing round repeat when the same build runs again.
    std::mt19937 random(20240518);
    const QByteArray seeds[] = {kAsciiPlist, kUtf16Plist, kManyKeysPlist, kNestedPlist};
    // Counts the rounds that still gave a link. Zero would mean that everything was refused early
    // and that the code behind the first checks was hardly exercised.
    int readable = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray data = seeds[random() % std::size(seeds)];
        switch (random() % 4) {
            case 0:  // flip a few bytes anywhere
                // Changes one to four bytes. The same position may be drawn twice, and a drawn
                // byte may equal the old one, so a round can leave the data as it was.
                for (int i = 0, n = 1 + int(random() % 4); i < n; ++i)
                    data[qsizetype(random() % data.size())] = char(random());
                break;
            case 1:  // damage the trailer: sizes, counts, offsets
                // Offsets 0 to 25 back from the last byte cover the 26 trailer bytes that hold the
                // two integer sizes, the object count, the top object and the table offset. At
                // least a third of the writes are 0xFF, which turns those fields into huge numbers
                // and strains the bounds arithmetic.
                for (int i = 0, n = 1 + int(random() % 3); i < n; ++i)
                    data[data.size() - 1 - qsizetype(random() % 26)] = char(random() % 3 == 0 ? 0xFF : random());
                break;
            case 2:  // cut or grow
                // A cut keeps 0 to size - 1 bytes, so empty input occurs too. Growth adds up to 63
                // copies of one byte, which moves the real trailer away from the end where it is
                // looked for.
                data = random() % 2 ? data.left(qsizetype(random() % data.size()))
                                    : data + QByteArray(qsizetype(random() % 64), char(random()));
                break;
            default:  // noise behind the magic
                // With 0 to 199 bytes after the eight of the magic, some rounds are too short to
                // hold a trailer and others have one made of noise.
                data = "bplist00";
                for (int i = 0, n = int(random() % 200); i < n; ++i) data += char(random());
        }
        if (BinaryPropertyList::topLevelString(data, QStringLiteral("URL"))) ++readable;
    }
    // Some damage leaves the link readable; the point is that nothing crashed.
    EXPECT_GT(readable, 0);
}

TEST_F(LinkFilesTest, WeblocGivesItsLinkFromXmlOrBinary) {
    const QString binary = write(QStringLiteral("a.webloc"), kAsciiPlist);
    // Two decoys stand before the real link: a string under another key and a URL key inside a
    // nested dictionary. Taking the first string, or the first URL key at any depth, would give
    // the wrong link. The name also shows that the extension matches in upper case, and the
    // expected link has &amp; decoded.
    const QString xml = write(QStringLiteral("b.WEBLOC"),
                              xmlWebloc("<key>Other</key><string>https://wrong.example/</string>"
                                        "<key>Nested</key><dict><key>URL</key><string>https://nested.example/</string>"
                                        "</dict><key>URL</key><string>https://example.com/a?b=1&amp;c=2</string>"));
    EXPECT_EQ(LinkFiles::linksInFile(binary), QStringList{QStringLiteral("https://example.com/watch?v=abc")});
    EXPECT_EQ(LinkFiles::linksInFile(xml), QStringList{QStringLiteral("https://example.com/a?b=1&c=2")});

    // Each entry fails for its own reason, such as a value of the wrong type, text that is no
    // link, another key, a missing dictionary or a cut. The last shows that a webloc is not
    // searched line by line as a text file is.
    const QByteArray unusable[] = {
        xmlWebloc("<key>URL</key><integer>3</integer>"),
        // The string after a value that is none belongs to no key.
        xmlWebloc("<key>URL</key><integer>3</integer><string>https://example.com/next</string>"),
        xmlWebloc("<key>URL</key><string>not a url at all</string>"),
        xmlWebloc("<key>Link</key><string>https://example.com/</string>"),
        "<plist><array><string>https://example.com/</string></array></plist>",
        "<plist><dict><key>URL</key><string>https://example.com/",  // cut off
        kNestedPlist,
        "plain text https://example.com/",
    };
    for (const QByteArray& contents : unusable)
        EXPECT_TRUE(LinkFiles::linksInFile(write(QStringLiteral("c.webloc"), contents)).isEmpty())
            << contents.toStdString();
}

// A webloc holds one short link: an XML one of more than 64 KiB or nested deeper
// than a few levels is refused before it is read, however it would parse.
TEST_F(LinkFilesTest, XmlWeblocsAreBoundedInSizeAndDepth) {
    const QByteArray link = "<key>URL</key><string>https://example.com/v</string>";
    const QByteArray notes = "<key>Notes</key><string>";
    // The document is built whole first, then filled up inside the Notes string, which holds the
    // last closing string tag. It stays well-formed at exactly the limit, and the link before it
    // is untouched.
    QByteArray atLimit = xmlWebloc(link + notes + "</string>");
    atLimit.insert(atLimit.lastIndexOf("</string>"), QByteArray(LinkFiles::maxXmlWeblocSize - atLimit.size(), 'n'));
    ASSERT_EQ(atLimit.size(), LinkFiles::maxXmlWeblocSize);
    const QString edge = write(QStringLiteral("edge.webloc"), atLimit);
    EXPECT_EQ(LinkFiles::linksInFile(edge), QStringList{QStringLiteral("https://example.com/v")});

    // One more letter in the same place gives the limit plus one in a document that is still
    // well-formed, so only its size can be the reason for refusing it.
    QByteArray over = atLimit;
    over.insert(over.lastIndexOf("</string>"), "n");
    const QString large = write(QStringLiteral("large.webloc"), over);
    // Each turn wraps the previous result, giving ten arrays inside the plist and dict elements.
    // The file is small, so the size limit cannot catch it, and the link stands behind the nesting
    // so that it is not reached first.
    QByteArray nesting;
    for (int i = 0; i < 10; ++i) nesting = "<array>" + nesting + "</array>";
    const QString deep = write(QStringLiteral("deep.webloc"), xmlWebloc("<key>Other</key>" + nesting + link));
    // Millions of levels in a few megabytes.
    const QString bomb = write(QStringLiteral("bomb.webloc"),
                               "<plist><dict><key>x</key>" + QByteArray(2 * 1024 * 1024, 'x').replace("x", "<a>"));
    LogCapture log("app.quorvel.job");
    EXPECT_TRUE(LinkFiles::linksInFile(large).isEmpty());
    EXPECT_TRUE(LinkFiles::linksInFile(deep).isEmpty());
    EXPECT_TRUE(LinkFiles::linksInFile(bomb).isEmpty());
    // The deep file has no line here: it is refused for its depth without a message. The bomb is
    // about 6 MiB of tags, so its size stops it first and it is logged like the large one.
    EXPECT_EQ(log.texts(), (std::vector<QString>{QStringLiteral("Skipped dropped file over the size limit: ") + large,
                                                 QStringLiteral("Skipped dropped file over the size limit: ") + bomb}));
    // A nested dictionary, as an ordinary property list may hold, still reads.
    EXPECT_EQ(LinkFiles::linksInFile(write(QStringLiteral("nested.webloc"),
                                           xmlWebloc("<key>Info</key><dict><key>a</key><array><string>b</string>"
                                                     "</array></dict>" +
                                                     link))),
              QStringList{QStringLiteral("https://example.com/v")});
}

// The rule for links of every door: at most 32,768 characters, no control
// characters and nothing that reorders text; a request of the URL scheme is link
// handling's to read.
TEST_F(LinkFilesTest, LinksOfFilesFollowTheOneLinkRule) {
    // Padding brings the 25 characters of the prefix to exactly 32,768, the longest link still
    // accepted; the "y" added below makes 32,769.
    const QByteArray longest = QByteArray("https://example.com/v?id=").leftJustified(32768, 'x');
    // The second line holds U+202E and the third U+2066, both of which change text direction. The
    // literal is split before "evil" because its "e" would otherwise be read as another hex digit
    // of the escape. The good link comes last to show that refused lines do not end the reading.
    const QString txt = write(QStringLiteral("links.txt"), longest + "y\n" +
                                                               "https://example.com/\xe2\x80\xae"
                                                               "evil\n"
                                                               "https://example.com/\xe2\x81\xa6x\n" +
                                                               longest + "\n");
    EXPECT_EQ(LinkFiles::linksInFile(txt), QStringList{QString::fromLatin1(longest)});
    // The application's own scheme passes with its percent-encoding unchanged, and the inner
    // address is not unwrapped here. The ftp line is dropped.
    const QString url = write(QStringLiteral("a.url"),
                              "URL=quorvel://download?url=https%3A%2F%2Fexample.com%2Fv\n"
                              "URL=ftp://example.com/f\n");
    EXPECT_EQ(LinkFiles::linksInFile(url),
              QStringList{QStringLiteral("quorvel://download?url=https%3A%2F%2Fexample.com%2Fv")});
    const QString webloc =
        write(QStringLiteral("rtl.webloc"), xmlWebloc("<key>URL</key><string>https://example.com/\xe2\x80\xae"
                                                      "evil</string>"));
    EXPECT_TRUE(LinkFiles::linksInFile(webloc).isEmpty());
}

TEST_F(LinkFilesTest, TextAndUrlFilesGiveTheirLinkLinesInOrder) {
    const QString txt = write(QStringLiteral("links.TXT"),
                              "  https://example.com/one  \r\n"
                              "not a link\n"
                              "ftp://example.com/skipped\r"
                              "HTTP://Example.com/Two\x0b"
                              "https://example.com/with space\n"
                              "\xe2\x80\xa8http://example.com/three\n");
    EXPECT_EQ(LinkFiles::linksInFile(txt),
              (QStringList{QStringLiteral("https://example.com/one"), QStringLiteral("HTTP://Example.com/Two"),
                           QStringLiteral("http://example.com/three")}));

    // In a shortcut file only lines with the URL key count, so the bare link at the end is ignored
    // although a text file would give it.
    const QString url =
        write(QStringLiteral("shortcut.url"),
              "[InternetShortcut]\r\nURL= https://example.com/shortcut \r\nurl=https://example.com/b\r\n"
              "IconIndex=0\r\nhttps://example.com/bare-line-ignored\r\n");
    EXPECT_EQ(LinkFiles::linksInFile(url),
              (QStringList{QStringLiteral("https://example.com/shortcut"), QStringLiteral("https://example.com/b")}));

    EXPECT_TRUE(LinkFiles::linksInFile(write(QStringLiteral("notes.md"), "https://example.com/")).isEmpty());
    // The bytes 0xFF 0xFE are not valid UTF-8, and the link in front of them is not rescued.
    EXPECT_TRUE(LinkFiles::linksInFile(write(QStringLiteral("bad.txt"), "https://example.com/\xff\xfe")).isEmpty());
}

TEST_F(LinkFilesTest, SizeAndCountLimitsSkipWithALogLine) {
    // The links are numbered 0 to 149, so a cap of 100 must end at number 99; this shows that the
    // first ones are kept.
    QByteArray hundredFifty;
    for (int i = 0; i < 150; ++i) hundredFifty += "https://example.com/" + QByteArray::number(i) + "\n";
    const QString many = write(QStringLiteral("many.txt"), hundredFifty);
    const QString empty = write(QStringLiteral("empty.txt"), {});
    const QString large = write(QStringLiteral("large.txt"), QByteArray(9 * 1024 * 1024, 'a'));
    // One byte beyond the general file limit, in a webloc, to show that this type gets the same
    // log line as a text file.
    const QString largeWebloc = write(QStringLiteral("large.webloc"), QByteArray(LinkFiles::maxFileSize + 1, ' '));
    const QString missing = dir.filePath(QStringLiteral("missing.url"));

    LogCapture log("app.quorvel.job");
    const QStringList links = LinkFiles::linksInFile(many);
    ASSERT_EQ(links.size(), 100);
    EXPECT_EQ(links.first(), QStringLiteral("https://example.com/0"));
    EXPECT_EQ(links.last(), QStringLiteral("https://example.com/99"));
    // An empty file and one that does not exist are reported with the same words as one that is
    // too large, and the order of this list is the order of the lines expected below.
    for (const QString& path : {empty, large, largeWebloc, missing})
        EXPECT_TRUE(LinkFiles::linksInFile(path).isEmpty());

    QStringList lines;
    for (const auto& [type, text] : log.messages()) {
        EXPECT_EQ(type, QtCriticalMsg) << text.toStdString();
        lines << text;
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Stopped after 100 links from one dropped file: ") + many,
                                  QStringLiteral("Skipped dropped file over the size limit: ") + empty,
                                  QStringLiteral("Skipped dropped file over the size limit: ") + large,
                                  QStringLiteral("Skipped dropped file over the size limit: ") + largeWebloc,
                                  QStringLiteral("Skipped dropped file over the size limit: ") + missing}));

    // Exactly at the limit is still read.
    QByteArray atLimit = "https://example.com/edge\n";
    // The filler is blanks after the line break, so it forms a line without a link and the count
    // stays at one.
    atLimit += QByteArray(LinkFiles::maxFileSize - atLimit.size(), ' ');
    EXPECT_EQ(LinkFiles::linksInFile(write(QStringLiteral("edge.txt"), atLimit)).size(), 1);
}

TEST_F(LinkFilesTest, ReaderDeliversBatchesInOrderOnTheMainThread) {
    const QString first = write(QStringLiteral("1.txt"), "https://example.com/1\nhttps://example.com/2\n");
    const QString second = write(QStringLiteral("2.webloc"), kAsciiPlist);
    const QString third = write(QStringLiteral("3.url"), "URL=https://example.com/3\n");
    // Callbacks wait in this executor until runPending is called, so they run on the test's thread
    // and the plain list needs no lock.
    auto mainThread = std::make_shared<ManualMainThreadExecutor>();
    QStringList delivered;
    {
        LinkFileReader reader(mainThread);
        reader.read({first, second}, [&](const QStringList& links) { delivered += links; });
        reader.read({third}, [&](const QStringList& links) { delivered += links; });
        // The first call brings three links from two files and the second brings one, hence four.
        // Files are read elsewhere, so the queue is drained repeatedly until all have arrived.
        ASSERT_TRUE(test::waitUntil([&] {
            mainThread->runPending();
            return delivered.size() == 4;
        }));
        // The reader is destroyed right after this request, whether or not the file has been read
        // by then. Its callback must not run any more: a delivery would append two links and break
        // the comparison below.
        reader.read({first}, [&](const QStringList& links) { delivered += links; });
    }
    // The reader is gone before the last batch reached the main thread.
    mainThread->runPending();
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("https://example.com/1"), QStringLiteral("https://example.com/2"),
                                      QStringLiteral("https://example.com/watch?v=abc"),
                                      QStringLiteral("https://example.com/3")}));
}

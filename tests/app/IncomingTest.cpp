/*
 * Checks the path an operand takes from a command line to the handlers that open it. Operands are
 * sorted into links and absolute file paths, buffered by a router until handlers are attached,
 * then handed over. A later start takes the longer way: its folder, token and arguments are
 * encoded into a length-prefixed frame, decoded by the receiver and put through the same sorting.
 * The tests hold both ways to the same limits, where the newest operands win, and require damaged
 * frames to decode to nothing. Nothing here touches a socket or a window; frames stay in memory
 * and lambdas stand for the handlers.
 */
#include "IncomingArguments.h"
#include "IncomingRouter.h"
#include "InstanceMessage.h"
#include "TestSupport.h"

#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;

namespace {

// Numbers run from `from` up to but not including `from + count`, so a count of 80 from 70 gives
// 70 to 149. The expectations use this to spell out which tail of a longer list survives a cap.
QStringList numbered(const QString& prefix, int count, int from = 0) {
    QStringList list;
    for (int i = from; i < from + count; ++i) list << prefix + QString::number(i);
    return list;
}

}  // namespace

// Both lists are compared for each case, so an operand that is dropped must be missing from links
// and files alike. Relative names are joined to the working folder and then cleaned:
// "../a/./b.webloc" sent from /home/user/videos becomes /home/user/a/b.webloc. An empty operand
// yields nothing, rather than the folder itself.
TEST(IncomingArguments, SortsOperandsIntoLinksAndAbsoluteFiles) {
    const QString cwd = QStringLiteral("/home/user/videos");
    struct Case {
        QStringList arguments;
        QStringList links;
        QStringList files;
    };
    const Case cases[] = {
        {{QStringLiteral("https://example.com/v"), QStringLiteral("HTTP://Example.com/x")},
         {QStringLiteral("https://example.com/v"), QStringLiteral("HTTP://Example.com/x")},
         {}},
        // The URL scheme goes on as given, whatever its spelling.
        {{QStringLiteral("quorvel://download?url=https%3A%2F%2Fexample.com"),
          QStringLiteral("QUORVEL://https//x.example/v")},
         {QStringLiteral("quorvel://download?url=https%3A%2F%2Fexample.com"),
          QStringLiteral("QUORVEL://https//x.example/v")},
         {}},
        {{QStringLiteral("list.txt"), QStringLiteral("../a/./b.webloc"), QStringLiteral("/tmp/c.url")},
         {},
         {QStringLiteral("/home/user/videos/list.txt"), QStringLiteral("/home/user/a/b.webloc"),
          QStringLiteral("/tmp/c.url")}},
        // Another scheme, or a request of ours that asks for no web link, is no
        // link and never a file name.
        {{QStringLiteral("file:///home/user/My%20Links.txt"), QStringLiteral("ftp://example.com/f"),
          QStringLiteral("quorvel://download?url=ftp%3A%2F%2Fexample.com")},
         {},
         {QStringLiteral("/home/user/My Links.txt")}},
        // Operands are files of the sender's folder: never Qt's resources, never
        // a file named by another host.
        {{QStringLiteral(":a/../b.txt"), QStringLiteral(":/qt/qml/x.txt"), QStringLiteral("file::c.txt")},
         {},
         {QStringLiteral("/home/user/videos/b.txt"), QStringLiteral("/home/user/videos/:/qt/qml/x.txt"),
          QStringLiteral("/home/user/videos/:c.txt")}},
        {{QStringLiteral("file://server/share/d.txt"), QStringLiteral("file://LocalHost/tmp/e.txt"),
          QStringLiteral("file://localhost/tmp/f%20g.url")},
         {},
         {QStringLiteral("/tmp/e.txt"), QStringLiteral("/tmp/f g.url")}},
        // Options are no operands, unless they come after "--".
        {{QStringLiteral("-platform"), QStringLiteral("--verbose"), QStringLiteral("--"), QStringLiteral("-odd.txt"),
          QStringLiteral("--")},
         {},
         {QStringLiteral("/home/user/videos/-odd.txt"), QStringLiteral("/home/user/videos/--")}},
        // A colon alone does not make a scheme.
        {{QStringLiteral("notes: part 1.txt"), QString()}, {}, {QStringLiteral("/home/user/videos/notes: part 1.txt")}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the joined
    // arguments tell which case failed.
    for (const Case& c : cases) {
        const auto sorted = IncomingArguments::fromCommandLine(c.arguments, cwd);
        EXPECT_EQ(sorted.links, c.links) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(sorted.files, c.files) << c.arguments.join(u' ').toStdString();
    }

    // Without a usable working folder relative names can't be placed; Qt's
    // resources are no folder of the sender.
    for (const QString& folder :
         {QString(), QStringLiteral("videos"), QStringLiteral(":/qt/qml"), QStringLiteral(":")}) {
        // The absolute path beside the relative name shows that an unusable folder costs just the
        // names that depend on it, not the whole command line.
        const auto noFolder =
            IncomingArguments::fromCommandLine({QStringLiteral("links.txt"), QStringLiteral("/b.txt")}, folder);
        EXPECT_EQ(noFolder.files, QStringList{QStringLiteral("/b.txt")}) << folder.toStdString();
    }
}

// One link rule at the door: what no link handling would take is not kept, so
// it neither fills the buffer of early links nor pushes real ones out of it.
TEST(IncomingArguments, KeepsOnlyLinksThatLinkHandlingTakes) {
    // Padded to exactly 32768 characters, the longest link still taken. The first refused entry is
    // the same text with one more character, so the two together pin the limit from both sides.
    const QString longest = QStringLiteral("https://example.com/v?id=").leftJustified(32768, u'x');
    const QStringList refused{
        longest + u'x',
        QStringLiteral("https://example.com/v?id=").leftJustified(8 * 1024 * 1024, u'x'),
        // Text that reorders what follows could make a queue title lie.
        QStringLiteral("https://example.com/") + QChar(0x202E) + QStringLiteral("gnp.exe"),
        QStringLiteral("https://example.com/a") + QChar(0x2067) + QStringLiteral("b"),
        QStringLiteral("https://example.com/a\tb"),
        QStringLiteral("quorvel://download?url=") + QString::fromLatin1(QUrl::toPercentEncoding(longest + u'x')),
    };
    // The refused links come first and the two good ones last, so the result also shows that a
    // refusal does not stop the sorting of what follows.
    const auto sorted =
        IncomingArguments::fromCommandLine(refused + QStringList{longest, QStringLiteral("quorvel://x.example/v")}, {});
    EXPECT_EQ(sorted.links, (QStringList{longest, QStringLiteral("quorvel://x.example/v")}));
    EXPECT_TRUE(sorted.files.isEmpty());
}

// The caps are counted per kind. Of 300 operands, numbers 50 to 149 of the links and of the files
// remain; under one shared cap the 150 files, coming last, would push out every link.
TEST(IncomingArguments, KeepsTheLastHundredOfEachKind) {
    const QStringList arguments =
        numbered(QStringLiteral("https://example.com/"), 150) + numbered(QStringLiteral("/tmp/f"), 150);
    const auto sorted = IncomingArguments::fromCommandLine(arguments, QStringLiteral("/"));
    EXPECT_EQ(sorted.links, numbered(QStringLiteral("https://example.com/"), 150).last(100));
    EXPECT_EQ(sorted.files, numbered(QStringLiteral("/tmp/f"), 150).last(100));
}

TEST(IncomingRouter, KeepsTheNewestHundredUntilAttachedThenLinksFirst) {
    IncomingRouter router;
    QStringList handledLinks;
    std::vector<QStringList> fileCalls;
    QStringList order;

    // Files arrive before any link, so the links-first order checked further down can't come from
    // the order of arrival.
    router.openFiles(numbered(QStringLiteral("/f"), 3));
    router.openLinks(numbered(QStringLiteral("https://a.example/"), 150));
    router.openLinks(numbered(QStringLiteral("https://b.example/"), 20));
    // An empty list must leave the three waiting files as they are.
    router.openFiles({});
    router.drainPendingIncoming();  // nobody to take them yet
    // The cap spans calls: 150 and 20 links make 170, so the oldest 70 go and a.example/70 becomes
    // the first one kept.
    EXPECT_EQ(router.pendingLinks(), numbered(QStringLiteral("https://a.example/"), 80, 70) +
                                         numbered(QStringLiteral("https://b.example/"), 20));
    EXPECT_EQ(router.pendingFiles().size(), 3);

    // `handledLinks` joins the links of all calls, while this holds one entry per call. Only the
    // second can tell one batch of 100 from 100 single calls.
    std::vector<QStringList> linkCalls;
    router.attach(
        [&](const QStringList& links) {
            handledLinks << links;
            linkCalls.push_back(links);
            order << QStringLiteral("links");
        },
        [&](const QStringList& files) {
            fileCalls.push_back(files);
            order << QStringLiteral("files");
        });
    EXPECT_TRUE(handledLinks.isEmpty());  // attaching alone replays nothing
    router.drainPendingIncoming();
    EXPECT_EQ(handledLinks.size(), 100);
    EXPECT_EQ(handledLinks.first(), QStringLiteral("https://a.example/70"));
    EXPECT_EQ(linkCalls.size(), 1u) << "the kept links go over together";
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0], numbered(QStringLiteral("/f"), 3));
    EXPECT_EQ(order.last(), QStringLiteral("files"));
    EXPECT_EQ(order.count(QStringLiteral("files")), 1);

    // Draining empties the buffer, so a second drain must not open the same links again.
    router.drainPendingIncoming();
    EXPECT_EQ(handledLinks.size(), 100);

    // Once attached, everything goes straight through, in order and uncapped.
    IncomingArguments arguments;
    // More than the buffer's 100 on purpose: a direct delivery that still passed through the cap
    // would end at 200 handled links instead of 100 + 120 = 220.
    arguments.links = numbered(QStringLiteral("https://c.example/"), 120);
    arguments.files = {QStringLiteral("/g")};
    router.open(arguments);
    EXPECT_EQ(handledLinks.size(), 220);
    EXPECT_EQ(linkCalls.back(), arguments.links);
    EXPECT_EQ(fileCalls.back(), QStringList{QStringLiteral("/g")});
    EXPECT_TRUE(router.pendingLinks().isEmpty());
}

TEST(IncomingRouter, AForwardedStartFrontsTheWindowThenOpensItsArguments) {
    IncomingRouter router;
    // The link after "--" is still expected among the links: the marker ends the options, but does
    // not turn a web address into a file name.
    const InstanceMessage message{
        QStringLiteral("/home/u"),
        QStringLiteral("tok"),
        {QStringLiteral("list.txt"), QStringLiteral("--"), QStringLiteral("https://x.example/")}};
    QStringList events;
    // The relative name is placed in the folder the message carries, which is the sender's, not
    // the folder of the process that receives it.
    router.openForwarded(message);  // before the window: kept, nothing to front
    EXPECT_EQ(router.pendingFiles(), QStringList{QStringLiteral("/home/u/list.txt")});

    router.attach([&](const QStringList& links) { events << QStringLiteral("link ") + links.join(u','); },
                  [&](const QStringList& files) { events << QStringLiteral("files ") + files.join(u','); },
                  [&](const QString& token) { events << QStringLiteral("front ") + token; });
    router.drainPendingIncoming();
    router.openForwarded(message);
    router.openForwarded({QStringLiteral("/"), {}, {}});  // a bare second start still fronts the window
    // The first two events come from the drain, which fronts nothing. The next three come from the
    // forwarded start, where the window is fronted before its link and file open. The bare start
    // adds just a front with an empty token, and no call with an empty list.
    EXPECT_EQ(events, (QStringList{QStringLiteral("link https://x.example/"), QStringLiteral("files /home/u/list.txt"),
                                   QStringLiteral("front tok"), QStringLiteral("link https://x.example/"),
                                   QStringLiteral("files /home/u/list.txt"), QStringLiteral("front ")}));
}

TEST(InstanceMessage, RoundTripsAndCutsWhatDoesNotFit) {
    // The folder has letters outside ASCII, and an empty argument stands between two others, so a
    // codec that counts characters instead of bytes, or skips empty strings, fails here.
    InstanceMessage message{QStringLiteral("/home/user/ünï"),
                            QStringLiteral("token-123"),
                            {QStringLiteral("https://example.com/"), QString(), QStringLiteral("/tmp/a b.txt")},
                            QUuid::createUuid()};
    const QByteArray frame = message.encode();
    // The header alone must give the size of the body, so that a receiver knows how much to wait
    // for before it decodes.
    ASSERT_EQ(InstanceMessage::bodySize(frame.left(InstanceMessage::headerSize)),
              frame.size() - InstanceMessage::headerSize);
    EXPECT_EQ(InstanceMessage::decodeBody(frame.mid(InstanceMessage::headerSize)), message);
    EXPECT_EQ(InstanceMessage::decode(frame), message);
    // A whole frame has to match its stated length exactly: one byte too many or too few gives no
    // message at all, not a shortened one.
    EXPECT_FALSE(InstanceMessage::decode(frame + "x"));
    EXPECT_FALSE(InstanceMessage::decode(frame.left(frame.size() - 1)));
    // A null identity is valid and has to come back as null.
    message.handOver = QUuid();
    EXPECT_EQ(InstanceMessage::decode(message.encode()), message);

    // What does not fit is left out oldest first, as everywhere links arrive.
    InstanceMessage many{QStringLiteral("/"), {}, numbered(QStringLiteral("a"), 1500)};
    const auto decodedMany = InstanceMessage::decodeBody(many.encode().mid(InstanceMessage::headerSize));
    ASSERT_TRUE(decodedMany);
    EXPECT_EQ(decodedMany->arguments, numbered(QStringLiteral("a"), InstanceMessage::maxArguments, 500));

    // Five arguments of 300 KiB make 1500 KiB, over the 1 MiB a body may hold. Three fit with 900
    // KiB and a fourth would make 1200, so the two oldest, a and b, are left out.
    InstanceMessage large{QStringLiteral("/"), {}, {}};
    for (char c : {'a', 'b', 'c', 'd', 'e'}) large.arguments << QString(300 * 1024, QLatin1Char(c));
    const QByteArray largeFrame = large.encode();
    EXPECT_LE(largeFrame.size() - InstanceMessage::headerSize, InstanceMessage::maxBodySize);
    const auto decodedLarge = InstanceMessage::decodeBody(largeFrame.mid(InstanceMessage::headerSize));
    ASSERT_TRUE(decodedLarge);
    EXPECT_EQ(decodedLarge->arguments, large.arguments.mid(2));
}

// A later start with more operands than are kept: the running instance keeps
// what a first start would have kept, the newest 100 links and files.
TEST(InstanceMessage, AForwardedStartKeepsWhatAFirstStartKeeps) {
    const QString cwd = QStringLiteral("/home/u");
    // These are 1420 operands, more than one message carries. Of the 1220 links the last 100 are
    // 1120 to 1199 and the 20 late ones; of the 200 files they are f50 to f149, which leaves no
    // "old" file.
    const QStringList arguments =
        numbered(QStringLiteral("/tmp/old"), 50) + numbered(QStringLiteral("https://example.com/"), 1200) +
        numbered(QStringLiteral("f"), 150) + numbered(QStringLiteral("https://late.example/"), 20);
    const IncomingArguments first = IncomingArguments::fromCommandLine(arguments, cwd);
    EXPECT_EQ(first.links, numbered(QStringLiteral("https://example.com/"), 80, 1120) +
                               numbered(QStringLiteral("https://late.example/"), 20));
    EXPECT_EQ(first.files, numbered(QStringLiteral("/home/u/f"), 100, 50));

    const InstanceMessage sent = InstanceMessage::forStart(cwd, QStringLiteral("tok"), arguments);
    const auto received = InstanceMessage::decodeBody(sent.encode().mid(InstanceMessage::headerSize));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->activationToken, QStringLiteral("tok"));
    // With no handlers attached the router keeps what it receives, so its pending lists can be
    // compared directly with the sorting of a first start.
    IncomingRouter router;
    router.openForwarded(*received);
    EXPECT_EQ(router.pendingLinks(), first.links);
    EXPECT_EQ(router.pendingFiles(), first.files);
}

TEST(InstanceMessage, RefusesMalformedFrames) {
    const QByteArray good =
        InstanceMessage{QStringLiteral("/"), {}, {QStringLiteral("x")}, QUuid::createUuid()}.encode();
    const QByteArray body = good.mid(InstanceMessage::headerSize);

    QByteArray wrongVersion = good;
    // The version byte follows the four letters of the mark, and the body's length follows it as
    // four bytes, high byte first.
    wrongVersion[4] = 1;
    QByteArray tooLong = good.left(5);
    tooLong += QByteArray::fromHex("00100001");  // 1 MiB + 1
    for (const QByteArray& header : {QByteArray("QRVL"), QByteArray("XRVL\x01\0\0\0\0", 9),
                                     wrongVersion.left(InstanceMessage::headerSize), tooLong})
        EXPECT_FALSE(InstanceMessage::bodySize(header)) << header.toHex().toStdString();

    // Builds one string as a body holds it: a four-byte big-endian length, then the bytes. Writing
    // it by hand lets the cases below hold bodies that encode() would not produce.
    auto string = [](const QByteArray& bytes) {
        char length[4];
        qToBigEndian(quint32(bytes.size()), length);
        return QByteArray(length, 4) + bytes;
    };
    // Folder, token and identity, the last two empty. Arguments follow in the same form.
    const QByteArray head = string("/") + string({}) + string({});
    // The identity in braces is one QUuid itself would parse, yet it is refused here.
    const QByteArray badBodies[] = {
        body.left(body.size() - 1),                       // cut inside a string
        body + QByteArray(3, '\0'),                       // a stray partial length
        head + string(QByteArray("a\0b", 3)),             // NUL inside an argument
        head + string("\xc3\x28"),                        // not UTF-8
        head + QByteArray::fromHex("ffffffff") + "abc",   // length beyond the body
        string("/") + string({}),                         // no identity
        string("/") + string({}) + string("not-a-uuid"),  // an identity that is none
        string("/") + string({}) + string("{" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "}"),
        string("/"),  // no token
        [&] {         // one argument more than a message may carry
            QByteArray bytes = head;
            // `<=` makes it one more than the limit. At five bytes each the arguments stay far
            // below the size limit, so it is their number that gets the body refused.
            for (qsizetype i = 0; i <= InstanceMessage::maxArguments; ++i) bytes += string("a");
            return bytes;
        }(),
    };
    for (const QByteArray& bad : badBodies) EXPECT_FALSE(InstanceMessage::decodeBody(bad)) << bad.toHex().toStdString();

    // Seeded random damage: every outcome is either a message or nothing.
    std::mt19937 random(7);
    for (int round = 0; round < 5000; ++round) {
        // Each round damages a fresh copy in one to four places, drawn independently, so they may
        // coincide. The size never changes, and a changed byte may still leave a valid message;
        // the check is therefore on the limit a decoded message keeps, not on refusal.
        QByteArray damaged = body;
        for (int i = 0, n = 1 + int(random() % 4); i < n; ++i)
            damaged[qsizetype(random() % damaged.size())] = char(random());
        if (const auto decoded = InstanceMessage::decodeBody(damaged)) {
            EXPECT_LE(decoded->arguments.size(), 1000);
        }
    }
}

/*
 * Turns single lines of engine output into typed values, mostly by matching one precompiled
 * pattern and handing the captured text to small number and unit readers. parseProgressDetail() is
 * the largest reader: it matches the percentage, drops lines whose fragment number makes that
 * percentage misleading, then fills in size, speed and ETA where they can be read. The one shared
 * state is the pattern set, built once and read-only afterwards. parseAnnouncedStreams() differs
 * by taking the whole output, since it needs the last report in it.
 */
#include "YtDlpOutputParsing.h"

#include "Numeric.h"
#include "TextRules.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace quorvel::YtDlpService {

namespace {

struct Patterns {
    // The tag must come right before the number, so a percent sign inside a title is not taken for
    // progress. "[download]  45.3% of 10MiB" captures "45.3".
    QRegularExpression progress{QStringLiteral(R"(\[download\]\s+(\d+(?:\.\d+)?)%)")};
    QRegularExpression formatAnnouncement{QStringLiteral(R"(\[info\].*Downloading\s+\d+\s+format\(s\):\s*([^\s]+))")};
    // The key must start the line or follow white space, so a longer word that ends in "time="
    // does not match. A value without digits, such as "N/A", does not match either.
    QRegularExpression sectionTime{QStringLiteral(R"((?:^|\s)time=\s*(\d+):(\d{2}):(\d{2}(?:\.\d+)?))")};
    QRegularExpression sectionSpeed{QStringLiteral(R"((?:^|\s)speed=\s*(\d+(?:\.\d+)?)x)")};
    QRegularExpression fragment{QStringLiteral(R"(\(\s*frag\s+(\d+)(?:\s*/\s*(\d+))?\))"),
                                QRegularExpression::CaseInsensitiveOption};
    // "\s++": how blanks are shared between the two white-space runs never
    // changes the match, but trying every share is quadratic once PCRE2 leaves
    // its JIT on a long run of blanks, and site-chosen titles can carry one.
    QRegularExpression total{QStringLiteral(R"(of\s++(~?\s*[\d.]+\s*[KMGTPE]?i?B))"),
                             QRegularExpression::CaseInsensitiveOption};
    QRegularExpression speed{QStringLiteral(R"(at\s+([\d.]+\s*[KMGTPE]?i?B/s|Unknown speed|---b/s))"),
                             QRegularExpression::CaseInsensitiveOption};
    QRegularExpression eta{QStringLiteral(R"(ETA\s+((?:\d+:)?\d{1,2}:\d{2}))")};
    // Anchored at the end: "name.f137.mp4" matches, while "name.f137.mp4.part" does not.
    QRegularExpression intermediateStream{QStringLiteral(R"(\.f[0-9a-zA-Z_-]+\.[a-zA-Z0-9]+$)")};

    Patterns() {
        // Compiled up front so that concurrent readers only ever read them.
        for (QRegularExpression* re : {&progress, &formatAnnouncement, &sectionTime, &sectionSpeed, &fragment, &total,
                                       &speed, &eta, &intermediateStream})
            re->optimize();
    }
};

// A function-local static is initialised exactly once even when several threads arrive together,
// so the first reader builds the patterns and the others wait for it.
const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

const QLatin1StringView kDownloadTag("[download]");

struct Fragment {
    std::optional<qint64> index;
    std::optional<qint64> count;
};

// "(frag 3/12)" gives index 3 and count 12; "(frag 3)" leaves the count absent. A number that
// parseInteger() cannot read also leaves its field absent, so callers must check the fields as
// well as the result.
std::optional<Fragment> matchFragment(const QString& line) {
    const QRegularExpressionMatch m = patterns().fragment.match(line);
    if (!m.hasMatch()) return std::nullopt;
    Fragment f;
    f.index = TextRules::parseInteger(m.capturedView(1));
    const QStringView count = m.capturedView(2);
    if (!count.isEmpty()) f.count = TextRules::parseInteger(count);
    return f;
}

bool endsWithAny(const QString& text, std::initializer_list<QLatin1StringView> endings) {
    for (QLatin1StringView ending : endings)
        if (text.endsWith(ending)) return true;
    return false;
}

}  // namespace

bool isMergeLine(const QString& line) {
    return line.contains(QLatin1StringView("[Merger]"));
}

bool isFragmentInitLine(const QString& line) {
    if (!line.contains(kDownloadTag)) return false;
    const std::optional<Fragment> f = matchFragment(line);
    // An absent index compares unequal to 0, so an unreadable fragment number does not pass for
    // the first fragment.
    return f && f->index == 0;
}

std::optional<FirstFragment> parseFragmentDownloader(const QString& line) {
    if (line.startsWith(QLatin1StringView("[hlsnative]"))) return FirstFragment::media;
    if (line.startsWith(QLatin1StringView("[dashsegments]"))) return FirstFragment::initialisation;
    return std::nullopt;
}

// "time=00:01:30.50" gives 0 * 3600 + 1 * 60 + 30.5 = 90.5 seconds.
std::optional<double> parseSectionTime(const QString& line) {
    const QRegularExpressionMatch m = patterns().sectionTime.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const auto hours = TextRules::parseNumber(m.capturedView(1));
    const auto minutes = TextRules::parseNumber(m.capturedView(2));
    const auto seconds = TextRules::parseNumber(m.capturedView(3));
    if (!hours || !minutes || !seconds) return std::nullopt;
    const double sum = *hours * 3600 + *minutes * 60 + *seconds;
    // The pattern puts no limit on the digits of the hours, so the sum has to be checked for
    // overflow to infinity.
    if (!std::isfinite(sum)) return std::nullopt;
    return sum;
}

std::optional<double> parseSectionSpeed(const QString& line) {
    const QRegularExpressionMatch m = patterns().sectionSpeed.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const auto speed = TextRules::parseNumber(m.capturedView(1));
    if (!speed || !std::isfinite(*speed)) return std::nullopt;
    return speed;
}

std::optional<QStringList> parseFormatAnnouncement(const QString& line) {
    // Two plain searches turn away most lines before the costlier pattern, whose leading ".*" has
    // to scan the line.
    if (!line.contains(QLatin1StringView("[info]")) || !line.contains(QLatin1StringView("format(s):")))
        return std::nullopt;
    const QRegularExpressionMatch m = patterns().formatAnnouncement.match(line);
    if (!m.hasMatch()) return std::nullopt;
    QStringList ids;
    // "137+140" becomes the two ids "137" and "140". Empty pieces, as a doubled or trailing plus
    // would leave, are dropped, and a list with no ids left counts as no announcement.
    for (QStringView piece : m.capturedView(1).split(u'+')) {
        piece = TextRules::trimmedHorizontal(piece);
        if (!piece.isEmpty()) ids.append(piece.toString());
    }
    if (ids.isEmpty()) return std::nullopt;
    return ids;
}

std::optional<AnnouncedStreams> parseAnnouncedStreams(const QString& engineOutput) {
    // Matches lines such as "    Stream #0:0(und): Video: h264"; the part between the stream
    // number and the next colon may hold a language or an id.
    static const QRegularExpression stream(QStringLiteral("^\\s+Stream #\\d+:\\d+[^:]*: (Video|Audio): "));
    // ffmpeg ends its running status with a bare carriage return, so splitting at line feeds alone
    // could leave a report's heading in the middle of a line.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const QList<QStringView> lines = QStringView(engineOutput).split(lineBreak);
    // The search runs backwards because the output can hold one report for each ffmpeg run, and
    // the last one describes the latest file.
    qsizetype report = -1;
    for (qsizetype i = lines.size() - 1; i >= 0 && report < 0; --i)
        if (lines.at(i).startsWith(QLatin1StringView("Output #0"))) report = i;
    if (report < 0) return std::nullopt;
    AnnouncedStreams announced;
    // The report's own lines are indented; the first one that is not ends it.
    for (qsizetype i = report + 1; i < lines.size() && lines.at(i).startsWith(u' '); ++i) {
        const QRegularExpressionMatch m = stream.match(lines.at(i));
        // Cover art is listed as a video stream too; counting it would make a sound-only file look
        // as if it had a picture.
        if (!m.hasMatch() || lines.at(i).contains(QLatin1StringView("(attached pic)"))) continue;
        if (m.capturedView(1) == QLatin1StringView("Video"))
            announced.picture = true;
        else
            announced.sound = true;
    }
    // A report without usable streams still gives a value with both flags false, which callers can
    // tell from no report at all.
    return announced;
}

// Handles two forms: "[download] Destination: a.mp4", where the path follows the marker, and
// "[download] a.mp4 has already been downloaded", where the path is what remains once the tag and
// the phrase are removed. Both give "a.mp4". The tag is required first, so other stages that print
// a destination are not read here.
std::optional<QString> parseDestinationPath(const QString& line) {
    if (!line.contains(kDownloadTag)) return std::nullopt;
    const QLatin1StringView destination("Destination:");
    const QLatin1StringView already("has already been downloaded");
    QString path;
    if (const qsizetype at = line.indexOf(destination); at >= 0) {
        // The piece between the first marker and the next one, if any.
        const qsizetype start = at + destination.size();
        const qsizetype next = line.indexOf(destination, start);
        path = TextRules::trimmedHorizontal(QStringView(line).mid(start, next < 0 ? -1 : next - start)).toString();
    } else if (line.contains(already)) {
        QString rest = line;
        rest.remove(kDownloadTag);
        rest.remove(already);
        path = TextRules::trimmedHorizontal(rest).toString();
    } else {
        return std::nullopt;
    }
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// Tells side files such as subtitles, thumbnails and metadata from media by the ending of the
// lower-cased path, so ".VTT" counts as well.
bool isNonMediaDestination(const QString& path) {
    const QString lower = path.toLower();
    return endsWithAny(lower, {QLatin1StringView(".vtt"), QLatin1StringView(".srt"), QLatin1StringView(".ass"),
                               QLatin1StringView(".lrc"), QLatin1StringView(".sub"), QLatin1StringView(".sbv"),
                               QLatin1StringView(".jpg"), QLatin1StringView(".jpeg"), QLatin1StringView(".png"),
                               QLatin1StringView(".webp"), QLatin1StringView(".json"), QLatin1StringView(".ytdl"),
                               QLatin1StringView(".part-frag")});
}

bool isAudioDestination(const QString& path) {
    const QString lower = path.toLower();
    if (endsWithAny(lower, {QLatin1StringView(".m4a"), QLatin1StringView(".aac"), QLatin1StringView(".mp3"),
                            QLatin1StringView(".opus"), QLatin1StringView(".ogg"), QLatin1StringView(".wav"),
                            QLatin1StringView(".flac")}))
        return true;
    // Some containers hold either sound or picture, so their extension decides nothing. The format
    // id inside the name does: "name.f251.webm" is sound although ".webm" is not in the list
    // above.
    for (const char* id : {".f140.", ".f251.", ".f250.", ".f249.", ".f599.", ".f600."})
        if (lower.contains(QLatin1StringView(id))) return true;
    return false;
}

bool isIntermediateStreamDestination(const QString& path) {
    return patterns().intermediateStream.match(path).hasMatch();
}

// Compares the whole id, ignoring case. An id with a suffix, such as "140-drc", is therefore not
// known here.
bool isKnownAudioFormatId(const QString& id) {
    static const std::array<QLatin1StringView, 10> known = {
        QLatin1StringView("139"), QLatin1StringView("140"),      QLatin1StringView("141"), QLatin1StringView("249"),
        QLatin1StringView("250"), QLatin1StringView("251"),      QLatin1StringView("599"), QLatin1StringView("600"),
        QLatin1StringView("ba"),  QLatin1StringView("bestaudio")};
    const QString lower = id.toLower();
    for (QLatin1StringView k : known)
        if (lower == k) return true;
    return false;
}

// "12.5 MiB" gives 12.5 and "MiB". Spaces are removed first, so it does not matter whether one
// separates number and unit. Text that does not begin with a number gives nothing; a number alone
// gives an empty unit, which byteMultiplier() then refuses.
std::optional<Count> splitCount(QStringView text) {
    QString compact = text.toString();
    compact.remove(u' ');
    qsizetype end = 0;
    while (end < compact.size() && (compact.at(end).isNumber() || compact.at(end) == u'.')) ++end;
    if (end == 0) return std::nullopt;
    const auto number = TextRules::parseNumber(QStringView(compact).left(end));
    if (!number) return std::nullopt;
    return Count{*number, compact.mid(end)};
}

// Units with an "i" step by 1024 and the others by 1000, so "MiB" is 1048576 and "MB" is 1000000.
// Case is ignored. A unit outside the table gives nothing, and the callers then leave the size or
// the rate unset.
std::optional<double> byteMultiplier(QStringView unit) {
    struct Entry {
        const char* unit;
        double multiplier;
    };
    static constexpr Entry table[] = {
        {"B", 1.0},
        {"KB", 1e3},
        {"KIB", 1024.0},
        {"MB", 1e6},
        {"MIB", 1048576.0},
        {"GB", 1e9},
        {"GIB", 1073741824.0},
        {"TB", 1e12},
        {"TIB", 1099511627776.0},
    };
    const QString upper = unit.toString().toUpper();
    for (const Entry& e : table)
        if (upper == QLatin1StringView(e.unit)) return e.multiplier;
    return std::nullopt;
}

// "2.00MiB/s" loses its "/s", splits into 2 and "MiB", and gives 2097152 bytes per second. The
// placeholders for a speed not yet measured, "Unknown speed" and "---b/s", are filtered out before
// any number is looked for.
std::optional<double> parseByteRate(QStringView text) {
    const QStringView trimmed = TextRules::trimmedHorizontal(text);
    if (trimmed.contains(QLatin1StringView("unknown"), Qt::CaseInsensitive) ||
        trimmed.contains(QLatin1StringView("--")))
        return std::nullopt;
    QString rate = trimmed.toString();
    rate.remove(QLatin1StringView("/s"), Qt::CaseInsensitive);
    const std::optional<Count> count = splitCount(rate);
    if (!count) return std::nullopt;
    const std::optional<double> multiplier = byteMultiplier(count->unit);
    if (!multiplier) return std::nullopt;
    const double bps = count->number * *multiplier;
    // A speed of more digits than a double holds is no speed.
    if (!std::isfinite(bps)) return std::nullopt;
    return bps;
}

// Collects the runs of digits and treats whatever lies between them as separators. Two runs are
// minutes and seconds, three are hours, minutes and seconds: "05:30" gives 330 and "01:02:03"
// gives 3723. One run, or more than three, gives nothing.
std::optional<qint64> parseETA(QStringView text) {
    QList<qint64> numbers;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!TextRules::isAsciiDigit(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && TextRules::isAsciiDigit(text.at(j))) ++j;
        const std::optional<qint64> n = TextRules::parseInteger(text.mid(i, j - i));
        // A piece of digits that does not fit 64 bits makes the whole ETA unusable.
        if (!n) return std::nullopt;
        numbers.append(*n);
        if (numbers.size() > 3) return std::nullopt;
        i = j;
    }
    qint64 total = 0;
    // Adds value times factor to the total and answers false when either step would overflow. The
    // parts come from text and can be as large as 64 bits allow, and signed overflow would be
    // undefined behaviour.
    auto accumulate = [&total](qint64 value, qint64 factor) {
        qint64 scaled = 0;
        return !__builtin_mul_overflow(value, factor, &scaled) && !__builtin_add_overflow(total, scaled, &total);
    };
    if (numbers.size() == 2) {
        if (!accumulate(numbers[0], 60) || !accumulate(numbers[1], 1)) return std::nullopt;
    } else if (numbers.size() == 3) {
        if (!accumulate(numbers[0], 3600) || !accumulate(numbers[1], 60) || !accumulate(numbers[2], 1))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return total;
}

// Only the percentage is required. A size, speed or ETA that is missing or unreadable leaves its
// own field unset and does not cost the caller the progress value.
std::optional<ProgressDetail> parseProgressDetail(const QString& line, FirstFragment firstFragment) {
    const Patterns& p = patterns();
    const QRegularExpressionMatch m = p.progress.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const std::optional<double> percent = TextRules::parseNumber(m.capturedView(1));
    if (!percent) return std::nullopt;

    if (const std::optional<Fragment> f = matchFragment(line); f && f->index) {
        // The numbering must match the downloader that is running: with `media`, a "(frag 0/12)"
        // line is kept, because its percentage is real progress there.
        if (*f->index == 0 && firstFragment == FirstFragment::initialisation) return std::nullopt;
        // A stream that still has fragments to come must not be taken as finished.
        if (f->count && *f->index < *f->count && *percent >= 99) return std::nullopt;
    }

    ProgressDetail detail(*percent / 100.0);
    if (const QRegularExpressionMatch t = p.total.match(line); t.hasMatch()) {
        QString size = t.captured(1);
        // A tilde marks an estimated size and has to go, since splitCount() expects the number
        // first. "of ~ 10.00MiB" ends up as 10 times 1048576, or 10485760 bytes.
        size.remove(u'~');
        if (const std::optional<Count> count = splitCount(size)) {
            if (const std::optional<double> multiplier = byteMultiplier(count->unit))
                detail.totalBytes = Numeric::int64(count->number * *multiplier, 0, std::numeric_limits<qint64>::max());
        }
    }
    if (const QRegularExpressionMatch s = p.speed.match(line); s.hasMatch())
        detail.speedBps = parseByteRate(s.capturedView(1));
    if (const QRegularExpressionMatch e = p.eta.match(line); e.hasMatch())
        detail.etaSeconds = parseETA(e.capturedView(1));
    return detail;
}

// Relies on the default numbering, so a line for fragment 0 gives no progress here.
std::optional<double> parseProgress(const QString& line) {
    if (const std::optional<ProgressDetail> detail = parseProgressDetail(line)) return detail->progress;
    return std::nullopt;
}

}  // namespace quorvel::YtDlpService

#pragma once

#include "LibraryFileSystem.h"

namespace quorvel {

// The library's disk access on Linux. Tags are the extended attribute
// "user.xdg.tags" (comma-separated), as Linux file managers keep them; the trash
// is the freedesktop trash. Holds no state.
class LiveLibraryFileSystem final : public LibraryFileSystem {
public:
    static constexpr const char* tagsAttribute = "user.xdg.tags";

    bool fileExists(const QString& path) override;
    std::optional<qint64> fileSize(const QString& path) override;
    QStringList tags(const QString& path) override;
    FileOperationOutcome setTags(const QStringList& tags, const QString& path) override;
    FileOperationOutcome moveToTrash(const QUrl& fileUrl) override;
    QList<QUrl> mediaFiles(const QUrl& fileOrFolder) override;

    // Audio or video: every type the file's name may stand for is, or, where the
    // name is ambiguous or unknown to the type database, the content says so (the
    // file is opened only then). A name without an extension is never media.
    static bool isMedia(const QString& path);
};

}  // namespace quorvel

#pragma once

// The Library screen's model over the app-wide view model and a library service
// on the real file store; the disk and the media probe are in-memory stand-ins,
// the main thread a manual executor.

#include "../library/LibraryTestSupport.h"
#include "FakeLauncher.h"
#include "LibraryScreenModel.h"
#include "ScreenModelFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quorvel::test {

inline LibraryEntry entry(const QString& title, double addedAt, LibraryMediaKind kind = LibraryMediaKind::video) {
    LibraryEntry e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.filePath = QStringLiteral("/media/") + title + QStringLiteral(".mp4");
    e.addedAt = Timestamp{addedAt};
    e.kind = kind;
    return e;
}

// The table's column of this title, the name a person knows it by; -1, and a
// failure, when there is none.
inline int columnTitled(const QString& title) {
    const qsizetype column = LibraryRows::columnTitles().indexOf(title);
    if (column < 0) ADD_FAILURE() << "no column titled " << title.toStdString();
    return int(column);
}

class LibraryScreen : public test::ScreenModelFixture {
protected:
    std::shared_ptr<FakeFileSystem> disk = std::make_shared<FakeFileSystem>();
    std::shared_ptr<FakeProber> prober = std::make_shared<FakeProber>();
    // What probes instead of `prober`, when set before make().
    std::shared_ptr<MediaProbing> probing;
    std::shared_ptr<test::FakeLauncher> launcher =
        std::make_shared<test::FakeLauncher>(std::deque<bool>{}, QStringLiteral("player.desktop"));
    QStringList copied;

    // The view model over a library file holding `stored`; each entry's file is
    // on the disk (as put there before, or made now) unless its title starts with "gone".
    AppViewModel& make(const QList<LibraryEntry>& stored = {}) {
        for (const LibraryEntry& e : stored)
            if (!e.title.startsWith(QStringLiteral("gone")) && !disk->fileExists(e.filePath))
                disk->addFile(e.filePath, e.fileSize.value_or(1));
        test::writeLibrary(*files, stored);
        return makeViewModel([&](AppViewModel::Dependencies& deps) {
            deps.library = std::make_unique<LibraryService>(
                files, disk, probing ? probing : std::shared_ptr<MediaProbing>(prober), executor);
        });
    }
    std::unique_ptr<LibraryScreenModel> screen() {
        LibraryScreenModel::Dependencies deps;
        deps.launcher = launcher;
        deps.mainThread = executor;
        deps.copyText = [this](const QString& text) { copied.append(text); };
        auto model = std::make_unique<LibraryScreenModel>(std::move(deps));
        model->setVm(vm.get());
        settle();
        return model;
    }
    LibraryService& library() { return *vm->library(); }

    // Runs the library's work to its end.
    void settle() {
        bool flushed = false;
        library().refreshFileState([&] { flushed = true; });
        EXPECT_TRUE(pump([&] { return flushed; }));
    }

    QString titleOf(const QUuid& id) {
        const IndexedEntry* e = library().find(id);
        return e ? e->entry.title : QStringLiteral("?");
    }
    QString titles(const LibraryScreenModel& model) {
        QStringList out;
        for (const QUuid& id : model.rows()) out.append(titleOf(id));
        return out.join(QStringLiteral(" | "));
    }
    QString selected(const LibraryScreenModel& model) {
        QStringList out;
        for (const QUuid& id : model.rows())
            if (model.selection().contains(id)) out.append(titleOf(id));
        return out.join(QStringLiteral(" | "));
    }
    QUuid idOf(const QString& title) {
        for (const LibraryEntry& e : library().entries())
            if (e.title == title) return e.id;
        return {};
    }
    int rowOf(const LibraryScreenModel& model, const QString& title) { return int(model.rows().indexOf(idOf(title))); }
    QString cell(const LibraryScreenModel& model, const QString& title, int column, int role = Qt::DisplayRole) {
        return model.table()->data(model.table()->index(rowOf(model, title), column), role).toString();
    }
};

}  // namespace quorvel::test

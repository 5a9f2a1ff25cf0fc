// Refreshing a folder of 10 000 pictures, as the main window does after a drop (the provider
// manager brings the bindings of the folder's items up to date, then the file list lists the
// folder again), against listing the same folder in the file list alone. Both run in one program,
// so the ratio holds on a busy machine. The pictures are real (tiny BMP and PNG files), so that
// any probing goes through the same readers, the decoder process included, as in the program.

#include "bench_browser_host.h"
#include "browser/browser_host.h"
#include "browser/file_list_view.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {
constexpr int kPictureCount = 10000;


QByteArray TinyPicture(const char* format, QRgb colour)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Half BMP, half PNG, made once per process.
struct PictureFolder
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vistrel-bench-XXXXXX")};
    QByteArray bmp = TinyPicture("BMP", qRgb(200, 40, 40));
    QByteArray png = TinyPicture("PNG", qRgb(40, 40, 200));
    bool made = false;

    PictureFolder()
    {
        if (!dir.isValid() || bmp.isEmpty() || png.isEmpty()) return;
        for (int i = 0; i < kPictureCount; ++i) {
            const bool isBmp = i % 2 == 0;
            const QString name = QString::asprintf("picture_%05d.%s", i, isBmp ? "bmp" : "png");
            if (!WriteFile(dir.filePath(name), isBmp ? bmp : png)) return;
        }
        made = true;
    }
};

PictureFolder& Pictures()
{
    static PictureFolder pictures;
    return pictures;
}

// A list showing the picture folder once, so that every file has its item, as after the
// listing that came before the refresh.
struct ListedFolder
{
    BenchBrowserHost host;
    CFileListView list{&host};
    Item* folder = nullptr;

    ListedFolder()
    {
        if (!Pictures().made) return;
        folder = LocateItem(*host.manager, Pictures().dir.path());
        if (!folder) return;
        list.OnInitialUpdate();
        list.ShowFolder(folder, true);
    }
};

// The baseline: the file list lists the folder again.
void BM_RefreshBaselineListing(benchmark::State& state)
{
    ListedFolder listed;
    if (!listed.folder) {
        state.SkipWithError("cannot make the picture folder");
        return;
    }
    for (auto _ : state)
        listed.list.ShowFolder(listed.folder, true);
    state.SetItemsProcessed(state.iterations() * kPictureCount);
}

// range(0): 0 the folder is unchanged; 1 two new pictures arrive before each round (a drop).
void BM_RefreshFolder(benchmark::State& state)
{
    ListedFolder listed;
    if (!listed.folder) {
        state.SkipWithError("cannot make the picture folder");
        return;
    }
    const QString path = Pictures().dir.path();
    const bool drop = state.range(0) != 0;
    QStringList dropped;
    int round = 0;
    for (auto _ : state) {
        if (drop) {
            state.PauseTiming();
            for (const QString& name : dropped)
                QFile::remove(name);
            dropped = {Pictures().dir.filePath(QStringLiteral("dropped_%1.bmp").arg(round)),
                       Pictures().dir.filePath(QStringLiteral("dropped_%1.png").arg(round))};
            WriteFile(dropped[0], Pictures().bmp);
            WriteFile(dropped[1], Pictures().png);
            ++round;
            state.ResumeTiming();
        }
        listed.host.manager->ProbeFolder(path);
        listed.list.ShowPath(path);
    }
    for (const QString& name : dropped)
        QFile::remove(name);
    state.SetItemsProcessed(state.iterations() * kPictureCount);
}
} // namespace

BENCHMARK(BM_RefreshBaselineListing)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RefreshFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

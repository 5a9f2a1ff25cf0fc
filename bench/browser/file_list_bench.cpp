// Listing a folder of 10 000 pictures into the file list against listing it through the
// framework alone (FindFirst/FindNext and the child items), and sorting the list by each column.

#include "bench_browser_host.h"
#include "browser/browser_host.h"
#include "browser/file_list_view.h"
#include "controls/qt_shell_services.h"
#include "formats/provider_registry.h"
#include "framework/find_context.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kFileCount = 10000;


// A folder of small pictures of five kinds with varied sizes and times, made once per process;
// and an empty folder to list in between rounds.
struct Folders
{
    QTemporaryDir pictures{QDir::tempPath() + QStringLiteral("/vistrel-bench-XXXXXX")};
    QTemporaryDir empty{QDir::tempPath() + QStringLiteral("/vistrel-bench-XXXXXX")};

    Folders()
    {
        static const char* const kExtensions[] = {".bmp", ".png", ".jpg", ".tga", ".dds"};
        const QByteArray base = QFile::encodeName(pictures.path());
        QByteArray bytes(64 + 97, 'x');
        bytes[0] = 'B';
        bytes[1] = 'M';
        for (int i = 0; i < kFileCount; ++i) {
            const QByteArray path =
                base + "/picture_" + QByteArray::number(i * 7919 % kFileCount) + kExtensions[i % 5];
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            (void)!::write(fd, bytes.constData(), size_t(64 + i % 97));
            const struct timespec times[2] = {{1600000000 + i * 37 % 9973, 0},
                                              {1600000000 + i * 37 % 9973, 0}};
            ::futimens(fd, times);
            ::close(fd);
        }
    }
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

void BM_FrameworkListing(benchmark::State& state)
{
    BenchBrowserHost host;
    Item* folder = LocateItem(*host.manager, TheFolders().pictures.path());
    if (!folder) {
        state.SkipWithError("cannot locate the folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        folder->RemoveAllChildren(true); // fresh items every round, as in the list's rounds
        state.ResumeTiming();
        int count = 0;
        FindContext* context = folder->FindFirst(u"*.*", 0);
        if (context) {
            do {
                if (folder->FindOrCreateChild(context->GetName())) ++count;
            } while (folder->FindNext(*context));
            folder->FindClose(context);
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}

// range(0): 0 lists only; 1 lists and paints the visible rows (icons and type names).
void BM_FileListListing(benchmark::State& state)
{
    BenchBrowserHost host;
    Item* folder = LocateItem(*host.manager, TheFolders().pictures.path());
    Item* empty = LocateItem(*host.manager, TheFolders().empty.path());
    if (!folder || !empty) {
        state.SkipWithError("cannot locate the folders");
        return;
    }
    CFileListView list(&host);
    list.OnInitialUpdate();
    list.resize(1200, 400);
    list.show();
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.ShowFolder(empty, true); // the rows give up their items
        folder->RemoveAllChildren(true);
        QApplication::processEvents();
        state.ResumeTiming();
        list.ShowFolder(folder, true);
        if (paint) list.viewport()->repaint();
    }
    if (list.topLevelItemCount() != kFileCount)
        state.SkipWithError("the list does not hold every file");
    state.SetItemsProcessed(state.iterations() * kFileCount);
}

// range(0): the column; each round sorts the whole list once (the direction alternates).
void BM_FileListSort(benchmark::State& state)
{
    BenchBrowserHost host;
    Item* folder = LocateItem(*host.manager, TheFolders().pictures.path());
    if (!folder) {
        state.SkipWithError("cannot locate the folder");
        return;
    }
    CFileListView list(&host);
    list.OnInitialUpdate();
    list.ShowFolder(folder, true);
    const int column = int(state.range(0));
    if (list.GetSortColumn() != column) list.SortByColumn(column);
    for (auto _ : state)
        list.SortByColumn(column);
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
} // namespace

BENCHMARK(BM_FrameworkListing)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileListListing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileListSort)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtShellServices services;
    InstallShellServices(&services);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    InstallShellServices(nullptr);
    return 0;
}

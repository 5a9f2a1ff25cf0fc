// Converting 20 pictures of 1024 x 1024 to DXT5 with the full mip chain: through the Convert
// dialog (opening it loads the sources; OK runs the conversion, saving on a worker thread)
// against vistrel-convert run as a process on the same files. Each round starts with a new
// provider manager (the process makes its own) and an empty output folder. Wall-clock times.

#include "controls/message_box.h"
#include "convert/convert_dialog.h"
#include "convert/convert_host.h"
#include "convert/file_name_page.h"
#include "convert/image_format_page.h"
#include "convert/target_format_page.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

namespace {
constexpr int kPictureCount = 20;
constexpr int kSide = 1024;
constexpr u32 kFullChain = 11; // levels of 1024 x 1024 down to 1 x 1
const QString kTexture = QStringLiteral("* Morvalen Texture");

// The Kodak pictures scaled to 1024 x 1024 as 24-bit BMP files (a synthetic picture stands in
// for a missing one), made once per process.
struct Pictures
{
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/vistrel-bench-XXXXXX")};
    QStringList names;

    Pictures()
    {
        for (int i = 1; i <= kPictureCount; ++i) {
            const QString source =
                QStringLiteral(VISTREL_SHARED_DIR "/bench-images/kodak/kodim%1.png")
                    .arg(i, 2, 10, QLatin1Char('0'));
            QImage picture(source);
            if (picture.isNull()) {
                picture = QImage(kSide, kSide, QImage::Format_RGB888);
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x)
                        picture.setPixel(x, y,
                                         qRgb((x * i) & 255, (y + x / 3) & 255, (x ^ y) & 255));
            }
            picture = picture.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB888);
            names.append(QStringLiteral("picture%1.bmp").arg(i, 2, 10, QLatin1Char('0')));
            picture.save(folder.filePath(names.last()), "BMP");
        }
    }
};

Pictures& SharedPictures()
{
    static Pictures pictures;
    return pictures;
}

class BenchHost : public ConvertHost
{
public:
    ProviderManager* GetProviderManager() override { return manager; }
    bool HasCurrentImage() override { return true; }
    bool GetCurrentPath(QString& out) override
    {
        out = currentPath;
        return true;
    }
    QStringList GetSelectedFileNames() override { return selected; }
    void ClearFileSelection() override {}
    bool SelectFileByName(const QString&) override { return true; }
    bool RefreshFolder(const QString&) override { return true; }

    ProviderManager* manager = nullptr;
    QString currentPath;
    QStringList selected;
};

void CountPictures(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kPictureCount);
}

bool WroteEverything(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files).size() == kPictureCount;
}

// One conversion as the Convert command runs it: a new manager, the folder listed as the file
// list lists it, the dialog opened on the 20 names (which loads them), DXT5 with every level
// chosen, and OK. No question is expected (the output folder starts empty).
bool DialogRound(const Pictures& pictures, const QString& output)
{
    BenchHost host;
    host.manager = CreateProviderManager();
    host.selected = pictures.names;
    host.currentPath = pictures.folder.filePath(pictures.names.first());
    if (Item* folder = LocateItem(*host.manager, pictures.folder.path())) ListChildren(*folder);
    bool ok = false;
    {
        ConvertDialog dialog(&host);
        if (dialog.OnInitDialog() && dialog.GetEntries().size() == kPictureCount) {
            dialog.GetTargetFormatPage()->SelectOutputFormat(kTexture);
            dialog.GetImageFormatPage()->GetCompressionList()->setCurrentIndex(3); // DXT5
            QComboBox* levels = dialog.GetImageFormatPage()->GetLevelList();
            levels->setCurrentIndex(levels->findData(kFullChain));
            // The pictures are powers of two already; the tool is not asked to reduce either.
            dialog.GetImageFormatPage()->GetMakePowerOfTwoBox()->setChecked(false);
            dialog.GetFileNamePage()->GetLocationBox()->setText(output);
            ok = dialog.RunConversion();
        }
    }
    host.manager->Release();
    return ok && WroteEverything(output);
}

// The same conversion by vistrel-convert, the process started and waited for.
bool CommandLineRound(const Pictures& pictures, const QString& output)
{
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("-y"),
                          QStringLiteral("--compression"),
                          QStringLiteral("dxt5"),
                          QStringLiteral("--mips"),
                          QString::number(kFullChain),
                          QStringLiteral("-o"),
                          output};
    for (const QString& name : pictures.names)
        arguments.append(pictures.folder.filePath(name));
    QProcess process;
    process.start(QStringLiteral(VISTREL_BINARY_DIR "/bin/vistrel-convert"), arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && WroteEverything(output);
}

using Round = bool (*)(const Pictures&, const QString&);

void RunRounds(benchmark::State& state, Round round, const char* failure)
{
    const Pictures& pictures = SharedPictures();
    const MessageResponder previous =
        SetMessageResponder([](const MessageRequest&) { return int(kIdCancel); });
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir output(QDir::tempPath() + QStringLiteral("/vistrel-bench-out-XXXXXX"));
        state.ResumeTiming();
        if (!round(pictures, output.path())) {
            state.SkipWithError(failure);
            break;
        }
    }
    SetMessageResponder(previous);
    CountPictures(state);
}

void BM_ConvertDialog(benchmark::State& state)
{
    RunRounds(state, DialogRound, "the dialog's run did not write every picture");
}

void BM_CommandLine(benchmark::State& state)
{
    RunRounds(state, CommandLineRound, "vistrel-convert did not write every picture");
}

// Both, one right after the other in each iteration (the order alternating), so that the load
// of a shared machine weighs on both alike: the time is the dialog's, and the counters give
// both totals and their ratio.
void BM_DialogOverCommandLine(benchmark::State& state)
{
    const Pictures& pictures = SharedPictures();
    const MessageResponder previous =
        SetMessageResponder([](const MessageRequest&) { return int(kIdCancel); });
    double dialogSeconds = 0, commandSeconds = 0;
    bool dialogFirst = true;
    for (auto _ : state) {
        double seconds[2] = {0, 0};
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) {
            const bool dialog = (k == 0) == dialogFirst;
            QTemporaryDir output(QDir::tempPath() + QStringLiteral("/vistrel-bench-out-XXXXXX"));
            QElapsedTimer timer;
            timer.start();
            ok = dialog ? DialogRound(pictures, output.path())
                        : CommandLineRound(pictures, output.path());
            seconds[dialog ? 0 : 1] = double(timer.nsecsElapsed()) / 1e9;
        }
        if (!ok) {
            state.SkipWithError("a round did not write every picture");
            break;
        }
        state.SetIterationTime(seconds[0]);
        dialogSeconds += seconds[0];
        commandSeconds += seconds[1];
        dialogFirst = !dialogFirst;
    }
    SetMessageResponder(previous);
    state.counters["dialog_ms"] = 1000 * dialogSeconds / double(state.iterations());
    state.counters["command_ms"] = 1000 * commandSeconds / double(state.iterations());
    state.counters["ratio"] = commandSeconds > 0 ? dialogSeconds / commandSeconds : 0;
}
} // namespace

BENCHMARK(BM_ConvertDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DialogOverCommandLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SharedPictures(); // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Tests the operation that copies or moves dropped local paths into a destination folder, and the
 * path list and URL readers that feed it. Most tests build files in temporary source and
 * destination folders, run Drop with a DropAction, then check the destination with Tree, file
 * contents and the undo state; Undo and CanUndo act on the last Drop of the same
 * FileDropOperation. Questions and error messages go through a MessageScript: answers are queued
 * before the drop and used in order, and Shown records each request so its count can be checked
 * afterwards. A few tests answer real message boxes through the keyboard or through a custom
 * responder instead.
 */
#include "app/file_drop_operation.h"

#include "app/path_list.h"
#include "framework/path.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {
// Every entry under dir, hidden ones and special files included, as sorted relative paths.
QStringList Tree(const QString& dir)
{
    QStringList entries;
    // The flags take in dot files, symlinks, pipes and other special files and recurse into
    // subfolders, while NoDotAndDotDot keeps out the . and .. entries; a missing or empty folder
    // gives an empty list.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(dir).relativeFilePath(it.next()));
    // Sorting makes the comparisons independent of the order in which the file system lists
    // entries.
    entries.sort();
    return entries;
}

// Builds a PathList by adding each path in order; the result of Add is not checked here, so a path
// it refused would simply be absent from the list.
PathList Paths(const QStringList& paths)
{
    PathList list;
    for (const QString& path : paths)
        list.Add(path);
    return list;
}

bool SetMtime(const QString& path, time_t seconds)
{
    // Both the access and the modification time are set to the given whole second; AT_FDCWD
    // resolves a relative path against the current folder and the zero flags follow a symlink to
    // its target. Returns true only when utimensat succeeds.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Each test gets its own source and destination folders, one FileDropOperation and the script that
// answers its questions. Looping tests build fresh folders and operations per case where one
// case's files or undo record would spoil the next, but keep sharing m_messages, which is why they
// clear it first.
class FileDrop : public ::testing::Test
{
protected:
    TempDir m_source;
    TempDir m_dest;
    MessageScript m_messages;
    FileDropOperation m_drop;
};

TEST(PathListTest, BufferHoldsEveryStringWithItsSeparatorAndAFinalZero)
{
    PathList list;
    // An empty list still yields a buffer holding one zero character.
    EXPECT_EQ(list.Buffer(u'\0'), QStringView(u"\0", 1));
    ASSERT_TRUE(list.Add(QStringLiteral("/a b")));
    ASSERT_TRUE(list.Add(QString()));
    ASSERT_TRUE(list.Add(QStringLiteral("/c")));
    // Total counts each string plus its separator: 4+1 for "/a b", 0+1 for the empty string and
    // 2+1 for "/c", 9 in all; the empty string stays an entry of its own.
    EXPECT_EQ(list.Total(), 5u + 1u + 3u);

    const QStringView zeros = list.Buffer(u'\0');
    // The buffer is Total characters plus one final zero, 10 here, so with zero as separator it
    // ends in two zeros.
    EXPECT_EQ(zeros, QStringView(u"/a b\0\0/c\0\0", 10));
    EXPECT_EQ(qsizetype(list.Total()) + 1, zeros.size());
    EXPECT_EQ(list.Buffer(u'\0').data(), zeros.data()) << "the same separator reuses the buffer";
    // Another separator builds a new buffer in which only the separators differ; the final
    // character stays zero.
    EXPECT_EQ(list.Buffer(u';'), QStringView(u"/a b;;/c;\0", 10));

    // A string added after a buffer was built is in the next one.
    ASSERT_TRUE(list.Add(QStringLiteral("d")));
    // Adding "d" grows the buffer to 9+2 characters plus the final zero, 12.
    EXPECT_EQ(list.Buffer(u';'), QStringView(u"/a b;;/c;d;\0", 12));
    EXPECT_EQ(list.Strings(), QStringList({"/a b", "", "/c", "d"}));
}

TEST(DroppedPathsTest, OnlyLocalFilesAreReadInDropOrderKeepingTheirBytes)
{
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.org/x.png"))});
    // A drag carrying only web addresses counts as having no dropped files.
    EXPECT_FALSE(HasDroppedFiles(data));

    data.setUrls({QUrl(QStringLiteral("file:///tmp/b%20c.png")),
                  QUrl(QStringLiteral("https://example.org/x.png")),
                  QUrl(QStringLiteral("file:///tmp/folder/")),
                  QUrl::fromEncoded("file:///tmp/caf%E9.png")});
    EXPECT_TRUE(HasDroppedFiles(data));
    PathList paths;
    // Of the four URLs only the three file URLs are read; their count is returned and the list
    // keeps their drop order.
    EXPECT_EQ(ReadDroppedPaths(data, paths), 3);
    // Percent escapes are decoded, so %20 becomes a space, and the folder URL loses its trailing
    // slash.
    EXPECT_EQ(paths.Strings(),
              QStringList({"/tmp/b c.png", "/tmp/folder", DecodeNativeName("/tmp/caf\xe9.png")}));
    // The escaped byte of the last URL survives DecodeNativeName, so encoding the stored name
    // gives back the exact bytes of the name on disk.
    EXPECT_EQ(EncodeNativeName(paths.Strings()[2]), QByteArray("/tmp/caf\xe9.png"));
}

TEST_F(FileDrop, CopyOrMoveTwoFilesAndUndoIt)
{
    // Both actions run on the fixture's one operation and folders, so each pass must leave the
    // destination empty and remove the restored source files before the next pass writes them
    // again.
    for (DropAction action : {DropAction::Copy, DropAction::Move}) {
        SCOPED_TRACE(action == DropAction::Copy ? "copy" : "move");
        const QString a = m_source.WriteFile(QStringLiteral("a.png"), "alpha");
        const QString b = m_source.WriteFile(QStringLiteral("b c.tga"), QByteArray(3 << 20, 'b'));
        // An old modification time lets the check below tell a carried-over time from one set when
        // the copy was written.
        ASSERT_TRUE(SetMtime(a, 1'000'000'000));

        ASSERT_TRUE(m_drop.Drop(Paths({a, b}), m_dest.Path(), action, nullptr));
        EXPECT_EQ(Tree(m_dest.Path()), QStringList({"a.png", "b c.tga"}));
        EXPECT_EQ(ReadWholeFile(m_dest / "a.png"), "alpha");
        EXPECT_EQ(ReadWholeFile(m_dest / "b c.tga"), QByteArray(3 << 20, 'b'));
        // Copy and move alike keep the source's modification time.
        EXPECT_EQ(QFileInfo(m_dest / "a.png").lastModified().toSecsSinceEpoch(), 1'000'000'000);
        EXPECT_EQ(QFileInfo::exists(a), action == DropAction::Copy);
        EXPECT_EQ(QFileInfo::exists(b), action == DropAction::Copy);
        // UndoFolder names the folder the last drop wrote into.
        EXPECT_EQ(m_drop.UndoFolder(), m_dest.Path());

        ASSERT_TRUE(m_drop.CanUndo());
        EXPECT_TRUE(m_drop.Undo(nullptr));
        EXPECT_EQ(Tree(m_dest.Path()), QStringList());
        EXPECT_EQ(ReadWholeFile(a), "alpha");
        EXPECT_EQ(ReadWholeFile(b).size(), 3 << 20);
        // An undo can be done only once; the second call returns false and changes nothing.
        EXPECT_FALSE(m_drop.CanUndo());
        EXPECT_FALSE(m_drop.Undo(nullptr));
        EXPECT_TRUE(m_messages.Shown().isEmpty());
        QFile::remove(a);
        QFile::remove(b);
    }
}

TEST_F(FileDrop, MoveAcrossFileSystemsCopiesThenRemovesAndUndoMovesBack)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/vistrel-test-XXXXXX"));
    struct stat here, there;
    // The second folder must be on another device than the destination, compared by st_dev; when
    // it cannot be made or shares the device, the test is skipped rather than failed.
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()), &there) != 0 ||
        ::stat(QFile::encodeName(m_dest.Path()), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString file = other.path() + QStringLiteral("/a.png");
    const QString folder = other.path() + QStringLiteral("/set");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    for (const QString& path : {file, folder + QStringLiteral("/inner/b.png")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pixels");
    }

    // A file and a folder with a nested subfolder are moved together across devices, where they
    // cannot simply be renamed.
    ASSERT_TRUE(m_drop.Drop(Paths({file, folder}), m_dest.Path(), DropAction::Move, nullptr));
    EXPECT_EQ(Tree(m_dest.Path()), QStringList({"a.png", "set", "set/inner", "set/inner/b.png"}));
    // The source side is emptied completely, the moved folder itself included.
    EXPECT_EQ(Tree(other.path()), QStringList());

    ASSERT_TRUE(m_drop.Undo(nullptr));
    EXPECT_EQ(Tree(m_dest.Path()), QStringList());
    // Undo brings both back to the other file system with their nested layout and contents.
    EXPECT_EQ(Tree(other.path()), QStringList({"a.png", "set", "set/inner", "set/inner/b.png"}));
    EXPECT_EQ(ReadWholeFile(folder + QStringLiteral("/inner/b.png")), "pixels");
}

// a.png and c.png exist where b.png does not: each existing name is asked about, unless an
// answer was given for all of them.
TEST_F(FileDrop, AnExistingNameIsReplacedSkippedOrStopsTheDropAsAnswered)
{
    // One row per answer sequence: answers are the button ids queued in order; the other fields
    // give the destination's contents afterwards, whether Drop reports a change, and whether undo
    // is offered.
    struct Case
    {
        const char* name;
        QList<int> answers;
        QByteArray expectedA, expectedC;
        bool bCopied;
        bool changed;
        bool canUndo; // a drop that replaced a file cannot be undone
    };
    // With a.png and c.png colliding, two questions come unless the first answer carries
    // kIdChecked, which applies it to the rest, so only one is asked. Cancel stops at a.png before
    // b.png is reached, so nothing changes; skipping both still copies b.png, so that drop can be
    // undone, while any replacement makes undo impossible.
    const Case cases[] = {
        {"replace", {kIdYes, kIdYes}, "new", "new", true, true, false},
        {"skip", {kIdNo, kIdNo}, "old", "old", true, true, true},
        {"replace, then skip", {kIdYes, kIdNo}, "new", "old", true, true, false},
        {"replace all", {kIdYes | kIdChecked}, "new", "new", true, true, false},
        {"skip all", {kIdNo | kIdChecked}, "old", "old", true, true, true},
        {"cancel", {kIdCancel}, "old", "old", false, false, false},
        {"cancel, ticked", {kIdCancel | kIdChecked}, "old", "old", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders and a fresh operation per row, so no row sees another's files or undo
        // record.
        TempDir source, dest;
        FileDropOperation drop;
        const QString a = source.WriteFile(QStringLiteral("a.png"), "new");
        const QString b = source.WriteFile(QStringLiteral("b.png"), "b");
        const QString cc = source.WriteFile(QStringLiteral("c.png"), "new");
        dest.WriteFile(QStringLiteral("a.png"), "old");
        dest.WriteFile(QStringLiteral("c.png"), "old");
        // Clearing the shared script makes Shown count only this row's questions.
        m_messages.Clear();
        for (int answer : c.answers)
            m_messages.Answer(answer);

        // Drop returns whether it changed anything in the destination.
        EXPECT_EQ(drop.Drop(Paths({a, b, cc}), dest.Path(), DropAction::Copy, nullptr), c.changed);
        // One question per queued answer shows that no answer was left over and no question went
        // unanswered.
        ASSERT_EQ(m_messages.Shown().size(), c.answers.size());
        const MessageRequest& question = m_messages.Shown()[0];
        // The low four bits of the request's type select its button set, which must be Yes, No and
        // Cancel.
        EXPECT_EQ(question.type & 0xF, u32(kMbYesNoCancel));
        EXPECT_TRUE(question.text.contains(QStringLiteral("\"a.png\"")));
        // The buttons say what they do, and Enter keeps what is there.
        EXPECT_EQ(question.buttonTexts,
                  (QList<QPair<int, QString>>{
                      {kIdYes, "&Replace"}, {kIdNo, "&Skip"}, {kIdCancel, "Cancel"}}));
        EXPECT_EQ(question.defaultButton, kIdNo);
        // With more than one file dropped, a check box to answer for all of them is offered.
        EXPECT_FALSE(question.checkBoxText.isEmpty());
        EXPECT_EQ(ReadWholeFile(dest / "a.png"), c.expectedA);
        EXPECT_EQ(ReadWholeFile(dest / "c.png"), c.expectedC);
        EXPECT_EQ(QFileInfo::exists(dest / "b.png"), c.bCopied);
        // Tree lists hidden entries too, so a leftover temporary file of any name would raise the
        // count.
        EXPECT_EQ(Tree(dest.Path()).size(), c.bCopied ? 3 : 2) << "no temporary file is left";
        EXPECT_EQ(drop.CanUndo(), c.canUndo);
    }

    // A single file can meet only one existing name: no answer for all is offered.
    m_messages.Clear();
    m_messages.Answer(kIdNo);
    const QString a = m_source.WriteFile(QStringLiteral("a.png"), "new");
    m_dest.WriteFile(QStringLiteral("a.png"), "old");
    // Skipping the only file changes nothing, so Drop returns false.
    EXPECT_FALSE(m_drop.Drop(Paths({a}), m_dest.Path(), DropAction::Copy, nullptr));
    ASSERT_EQ(m_messages.Shown().size(), 1);
    EXPECT_TRUE(m_messages.Shown()[0].checkBoxText.isEmpty());
}

// The replace question is a real message box answered with its R key through the real event
// loop after the progress window's delay has passed: it stays on top and its answer is carried
// out.
TEST_F(FileDrop, AQuestionOpenWhenTheProgressIsDueKeepsTheKeyboardAndItsAnswerCounts)
{
    const QString a = m_source.WriteFile(QStringLiteral("a.png"), "new");
    m_dest.WriteFile(QStringLiteral("a.png"), "old");
    // KeyboardAnswers presses R on the real box and records, for each answer, whether the box was
    // on top and whether the progress window was showing.
    KeyboardAnswers answers(1200, Qt::Key_R);
    EXPECT_TRUE(m_drop.Drop(Paths({a}), m_dest.Path(), DropAction::Copy, nullptr));
    ASSERT_EQ(answers.Answered().size(), 1);
    EXPECT_TRUE(answers.Answered()[0].boxOnTop);
    // The progress window was not showing when the question was answered, although its delay had
    // passed.
    EXPECT_FALSE(answers.Answered()[0].progressShown);
    EXPECT_EQ(ReadWholeFile(m_dest / "a.png"), "new");
    // Replacing left only a.png, with no temporary file beside it.
    EXPECT_EQ(Tree(m_dest.Path()), QStringList({"a.png"}));
}

// The keys of the real question: Enter skips, Escape cancels, each button's letter chooses it.
TEST_F(FileDrop, TheQuestionsKeysSkipByDefaultAndEscapeCancels)
{
    struct Case
    {
        int key;
        QByteArray expectedA;
        bool bCopied;
    };
    // Return takes the default Skip and the copy goes on to b.png; Escape cancels before b.png; S
    // and R are the marked letters of Skip and Replace.
    const Case cases[] = {
        {Qt::Key_Return, "old", true},
        {Qt::Key_Escape, "old", false},
        {Qt::Key_S, "old", true},
        {Qt::Key_R, "new", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TempDir source, dest;
        FileDropOperation drop;
        const QString a = source.WriteFile(QStringLiteral("a.png"), "new");
        const QString b = source.WriteFile(QStringLiteral("b.png"), "b");
        dest.WriteFile(QStringLiteral("a.png"), "old");
        KeyboardAnswers answers(300, c.key);
        // The result of Drop is not checked; the folder's contents show what the key did.
        drop.Drop(Paths({a, b}), dest.Path(), DropAction::Copy, nullptr);
        // A letter clicks its button with a short animation; on a busy machine the box may
        // still be open for the next poll and take the same key again, to the same effect.
        ASSERT_FALSE(answers.Answered().isEmpty());
        EXPECT_EQ(ReadWholeFile(dest / "a.png"), c.expectedA);
        EXPECT_EQ(QFileInfo::exists(dest / "b.png"), c.bCopied);
    }
}

TEST_F(FileDrop, CancellingTheProgressLeavesNoPartialCopy)
{
    const QString a = m_source.WriteFile(QStringLiteral("a.png"), "new");
    // big.tga comes after a.png in the drop, so the cancel made during a.png's question must stop
    // it before any part of it is kept.
    const QString big = m_source.WriteFile(QStringLiteral("big.tga"), QByteArray(4 << 20, 'b'));
    m_dest.WriteFile(QStringLiteral("a.png"), "old");
    // The question about a.png comes while the progress dialog exists: press its Cancel
    // button, then skip a.png; the copy of big.tga then stops.
    int questions = 0;
    // The responder takes over from the script for this drop: it cancels each progress dialog
    // among the top-level widgets and answers No; SetMessageResponder returns the responder it
    // replaces so it can be put back.
    const MessageResponder previous = SetMessageResponder([&](const MessageRequest&) {
        ++questions;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget)) progress->cancel();
        return int(kIdNo);
    });
    // a.png was skipped and big.tga stopped, so nothing changed and Drop returns false.
    EXPECT_FALSE(m_drop.Drop(Paths({a, big}), m_dest.Path(), DropAction::Copy, nullptr));
    // Restored before the checks, so a failing check cannot leave this responder in place for
    // later tests.
    SetMessageResponder(previous);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Tree(m_dest.Path()), QStringList({"a.png"}));
    EXPECT_EQ(ReadWholeFile(m_dest / "a.png"), "old");
    // A cancelled drop leaves nothing to undo.
    EXPECT_FALSE(m_drop.CanUndo());
}

TEST_F(FileDrop, UndoIsRefusedOnceADroppedFileChanged)
{
    struct Case
    {
        const char* name;
        DropAction action;
        // change alters the dropped copy, or the moved file's old place, after the drop.
        std::function<void(const QString& dropped, const QString& origin)> change;
    };
    const Case cases[] = {
        {"copy grew", DropAction::Copy,
         [](const QString& dropped, const QString&) {
             QFile f(dropped);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("!");
         }},
        {"copy rewritten, same size", DropAction::Copy,
         [](const QString& dropped, const QString&) { SetMtime(dropped, 2'000'000'000); }},
        {"moved file's place taken", DropAction::Move,
         [](const QString&, const QString& origin) {
             // Opening the origin for writing creates an empty file where the moved one was, so
             // its old place is taken.
             QFile f(origin);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
    };
    // Static so the captureless clock lambda can read it; it keeps growing across rows, and only
    // the time since each operation's last look matters.
    static i64 now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, dest;
        FileDropOperation drop;
        // The operation reads time through this clock, so the test decides when a look is old
        // enough.
        drop.SetClock([] { return now; });
        const QString a = source.WriteFile(QStringLiteral("a.png"), "alpha");
        ASSERT_TRUE(drop.Drop(Paths({a}), dest.Path(), c.action, nullptr));
        ASSERT_TRUE(drop.CanUndo());
        c.change(dest / "a.png", a);
        // The command state is asked at every idle pass; the files are looked at again only
        // when the last look is old enough.
        now += FileDropOperation::kUndoLookMs - 1;
        EXPECT_TRUE(drop.CanUndo());
        now += 1;
        EXPECT_FALSE(drop.CanUndo());

        m_messages.Clear();
        m_messages.Answer(kIdOk);
        // Undo refuses with one message saying the files changed, answered by the queued OK.
        EXPECT_FALSE(drop.Undo(nullptr));
        ASSERT_EQ(m_messages.Shown().size(), 1);
        EXPECT_TRUE(m_messages.Shown()[0].text.contains(QStringLiteral("changed")));
        EXPECT_TRUE(QFileInfo::exists(dest / "a.png")) << "nothing is removed";
        EXPECT_FALSE(drop.CanUndo()) << "the refused drop is forgotten";
    }
}

TEST_F(FileDrop, FoldersAreCopiedWholeOrMergedIntoAFolderOfTheSameName)
{
    m_source.WriteFile(QStringLiteral("set/x.png"), "x");
    m_source.WriteFile(QStringLiteral("set/deep/y.png"), "y");
    // A relative symlink to x.png inside the folder.
    ASSERT_EQ(::symlink("x.png", QFile::encodeName(m_source / "set/link.png").constData()), 0);
    ASSERT_TRUE(m_drop.Drop(Paths({m_source / "set"}), m_dest.Path(), DropAction::Copy, nullptr));
    EXPECT_EQ(Tree(m_dest.Path()),
              QStringList({"set", "set/deep", "set/deep/y.png", "set/link.png", "set/x.png"}));
    // The copied link resolves to the copy's x.png, so its relative target is kept rather than
    // pointing back at the source.
    EXPECT_EQ(QFileInfo(m_dest / "set/link.png").symLinkTarget(), m_dest / "set/x.png");

    // Again onto the copy, after one file was taken away there: each name that exists is
    // asked about (kept here), the missing one comes back.
    ASSERT_TRUE(QFile::remove(m_dest / "set/deep/y.png"));
    // Two No answers for the two existing files; the existing folders set and set/deep are merged
    // into without a question.
    m_messages.Answer(kIdNo).Answer(kIdNo);
    // The drop still returns true because y.png was added.
    ASSERT_TRUE(m_drop.Drop(Paths({m_source / "set"}), m_dest.Path(), DropAction::Copy, nullptr));
    EXPECT_EQ(m_messages.Shown().size(), 2); // link.png and x.png
    EXPECT_EQ(ReadWholeFile(m_dest / "set/deep/y.png"), "y");

    // Undo takes away only what the merge added.
    ASSERT_TRUE(m_drop.Undo(nullptr));
    // set/deep stays because it existed before the merge; only y.png goes.
    EXPECT_EQ(Tree(m_dest.Path()), QStringList({"set", "set/deep", "set/link.png", "set/x.png"}));
}

TEST_F(FileDrop, AMergingMoveEmptiesTheOriginalAndUndoRestoresIt)
{
    m_source.WriteFile(QStringLiteral("set/x.png"), "x");
    // The destination already holds an empty folder named set, so the move merges into it.
    m_dest.MakeDir(QStringLiteral("set"));
    ASSERT_TRUE(m_drop.Drop(Paths({m_source / "set"}), m_dest.Path(), DropAction::Move, nullptr));
    EXPECT_EQ(Tree(m_dest.Path()), QStringList({"set", "set/x.png"}));
    // The source folder itself is removed once it has been emptied.
    EXPECT_EQ(Tree(m_source.Path()), QStringList());
    ASSERT_TRUE(m_drop.Undo(nullptr));
    // Undo leaves the destination's set, which was there before the drop.
    EXPECT_EQ(Tree(m_dest.Path()), QStringList({"set"}));
    EXPECT_EQ(Tree(m_source.Path()), QStringList({"set", "set/x.png"}));
}

TEST_F(FileDrop, AFailedCopyLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        // make builds the case's input in the source folder and returns the path to drop.
        std::function<QString(const TempDir& source)> make; // the path to drop
    };
    // Makes a named pipe at a path relative to the source, creating its parent folders first;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    const auto fifo = [](const TempDir& source, const QString& relative) {
        const QString path = source / relative;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    };
    const Case cases[] = {
        {"a pipe", [&](const TempDir& s) { return fifo(s, QStringLiteral("pipe")); }},
        // Reading fails part way for root as well: the copy's first read gives EIO.
        {"a read error", [](const TempDir&) { return QStringLiteral("/proc/self/mem"); }},
        {"a folder holding a pipe",
         [&](const TempDir& s) {
             // A 2 MiB ordinary file beside the pipe, so whatever was copied of it before the
             // failure must be gone afterwards.
             s.WriteFile(QStringLiteral("set/a.png"), QByteArray(2 << 20, 'a'));
             fifo(s, QStringLiteral("set/z-pipe"));
             return s / "set";
         }},
        {"a missing file", [](const TempDir& s) { return s / "gone.png"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, dest;
        FileDropOperation drop;
        const QString path = c.make(source);
        m_messages.Clear();
        // Each failure shows one message, answered OK.
        m_messages.Answer(kIdOk);
        EXPECT_FALSE(drop.Drop(Paths({path}), dest.Path(), DropAction::Copy, nullptr));
        ASSERT_EQ(m_messages.Shown().size(), 1);
        // The message names the file or folder that failed.
        EXPECT_TRUE(m_messages.Shown()[0].text.contains(QFileInfo(path).fileName()))
            << m_messages.Shown()[0].text.toStdString();
        // The destination is left empty, with no part of a failed copy in it.
        EXPECT_EQ(Tree(dest.Path()), QStringList());
        EXPECT_FALSE(drop.CanUndo());
    }
}

TEST_F(FileDrop, HarmlessDropsChangeNothing)
{
    const QString a = m_dest.WriteFile(QStringLiteral("a.png"), "a");
    const QString folder = m_dest.MakeDir(QStringLiteral("set/inner"));
    // A path below a.png, which is a file, so it cannot be a folder.
    const QString notAFolder = m_dest / "a.png/sub";
    struct Case
    {
        const char* name;
        QString path;
        QString destination;
        DropAction action;
        int messages;
    };
    // messages is how many messages each drop shows; moving a file onto its own folder is the one
    // silent case.
    const Case cases[] = {
        {"copy onto its own folder", a, m_dest.Path(), DropAction::Copy, 1},
        {"move onto its own folder", a, m_dest.Path(), DropAction::Move, 0},
        {"folder into itself", m_dest / "set", folder, DropAction::Copy, 1},
        {"folder moved into itself", m_dest / "set", folder, DropAction::Move, 1},
        {"destination under a file", a, notAFolder, DropAction::Copy, 1},
    };
    // The destination is listed once; every case must leave it exactly so.
    const QStringList before = Tree(m_dest.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.Clear();
        for (int i = 0; i < c.messages; ++i)
            m_messages.Answer(kIdOk);
        // None of these drops changes anything, so each returns false.
        EXPECT_FALSE(m_drop.Drop(Paths({c.path}), c.destination, c.action, nullptr));
        EXPECT_EQ(m_messages.Shown().size(), c.messages);
        EXPECT_EQ(Tree(m_dest.Path()), before);
        EXPECT_EQ(ReadWholeFile(a), "a");
    }
}
} // namespace

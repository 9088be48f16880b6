// The parameter store: values by order id, duplicated ids, properties, and the undo snapshot file
// with its exact bytes.

#include "DeviceCoreKit.h"
#include "ScriptedUi.h"
#include "TDocMessages.h"
#include "TDocParamDump.h"
#include "TView.h"
#include "TestProgramFolder.h"

#include "AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using devicetest::RecordingDevice;

namespace {

// Stands in for a real view and logs what the store sends it. The log is not reset during a test,
// so expected counts are running totals, not counts since the last check.
class TMessageCounter : public TView
{
public:
    void SetLanguageTexts() override {}
    void UpdateView() override { ++updates; }
    void Dispatch(TMessage &message) override
    {
        // Logged before the base class handles the message, so the entry is there whatever the
        // handler does with it.
        messages.append(message.Msg);
        TView::Dispatch(message);
    }
    int count(int msg) const { return int(messages.count(msg)); }
    QList<int> messages;
    int updates = 0;
};

// A file that cannot be opened gives the same empty result as an empty file, so only a comparison
// with non-empty bytes proves that the file was written.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ParamDump : public ::testing::Test
{
protected:
    // The entries take positions 0 to 4 in this order. Id 55 stands at 2, 3 and 4 with the index
    // pairs (1, -1), (2, 3) and (2, 4), and the tests below count on those positions. The view is
    // added last, so nothing from the filling is in its log.
    ParamDump()
    {
        store.AddParam(TDevParam(17, "SerialNumber", 20, 4, "", false, 0, 0));
        store.AddParam(TDevParam(20, "FlowIst", 256, 1, "", false, 0, 0));
        store.AddParam(TDevParam(55, "#LookupTicks", 1024, 99999999, "t1", false, 1, -1));
        store.AddParam(TDevParam(55, "#LookupTicks", 1024, 99999999, "t2", false, 2, 3));
        store.AddParam(TDevParam(55, "#LookupTicks", 1024, 99999999, "t3", false, 2, 4));
        view = new TMessageCounter;
        store.AddView(view);
    }

    // Declared before the store, so the folder that receives the snapshot files exists before the
    // store is built and outlives it.
    testsupport::TestProgramFolder folder{false};
    testsupport::ScriptedUiScope uiScope;
    TDocParamDump store{nullptr, QString()};
    TMessageCounter *view = nullptr; // deleted with the store's views
};

TEST_F(ParamDump, SetValueReportsAndMarksOnlyAChange)
{
    // SetValue returns true only when the stored text was already the same. Going from an empty
    // value to "4711" is a change and gives false.
    EXPECT_FALSE(store.SetValue("4711", 17));
    EXPECT_TRUE(store.IsModified());
    EXPECT_EQ(view->count(WM_DOC_MODIFIED), 1);
    EXPECT_EQ(store.GetValue(17), "4711");

    store.SaveUndo(); // clears the flag without a message
    ASSERT_FALSE(store.IsModified());
    EXPECT_EQ(view->count(WM_DOC_MODIFIED), 1);

    EXPECT_TRUE(store.SetValue("4711", 17));
    EXPECT_FALSE(store.IsModified());
    EXPECT_EQ(view->count(WM_DOC_MODIFIED), 1);

    // exact comparison: another case is another text
    EXPECT_FALSE(store.SetValue("4711 ", 17));
    EXPECT_EQ(view->count(WM_DOC_MODIFIED), 2);

    // an id the store does not hold changes nothing
    store.SaveUndo();
    // The same false as for a real change, so the return value alone cannot tell an unknown id
    // from a stored value; the modified flag does.
    EXPECT_FALSE(store.SetValue("1", 999));
    EXPECT_FALSE(store.IsModified());
    EXPECT_EQ(store.GetValue(999), "");
    EXPECT_EQ(store.GetValueAsInt(999), 0);
    EXPECT_EQ(uiScope.ui.count(), 0);
}

TEST_F(ParamDump, DuplicateIdsActOnTheFirstEntry)
{
    EXPECT_EQ(store.GetValue(55), "t1");
    EXPECT_FALSE(store.SetValue("x", 55));
    const TDevParams params = store.GetParams();
    // Positions 0 and 1 hold ids 17 and 20, so the first of the three entries with id 55 is at 2.
    EXPECT_EQ(params.at(2).Value, "x");
    EXPECT_EQ(params.at(3).Value, "t2");
    EXPECT_EQ(params.at(4).Value, "t3");

    // The second argument is the position where the search starts, itself included, and the result
    // counts from the start of the list: starting at 3 finds 3. Starting at 5, just past the last
    // entry, gives -1.
    EXPECT_EQ(store.FindParam(55, 0), 2);
    EXPECT_EQ(store.FindParam(55, 3), 3);
    EXPECT_EQ(store.FindParam(55, 5), -1);
    EXPECT_EQ(store.FindParam(56, 0), -1);
}

// An index of -1 in the request means "not asked for" rather than a value to match: (55, -1, -1)
// finds "t1" although its index 1 is 1. With index 1 given, (2, 4) yields "t2", the first entry
// with index 1 = 2, even though "t3" matches both.
TEST_F(ParamDump, GetParamByIndices)
{
    struct Case {
        int id, index1, index2;
        QString value; // empty: a default entry
    } cases[] = {
        {55, 2, 4, "t2"},   // index 1 decides; index 2 is not looked at
        {55, -1, 4, "t3"},  // the first with index 2 = 4
        {55, -1, -1, "t1"}, // the first entry of the id
        {55, 7, -1, ""},    // no entry with that table
        {56, -1, -1, ""},   // an id the store does not hold
        {0, -1, -1, ""},    // id 0
    };
    for (const Case &c : cases) {
        const TDevParam p = store.GetParam(c.id, c.index1, c.index2);
        SCOPED_TRACE(testing::Message() << c.id << " " << c.index1 << " " << c.index2);
        if (c.value.isEmpty()) {
            EXPECT_EQ(p, TDevParam());
            // Comparing with a default entry would still pass if the defaults changed, so the
            // defaults themselves are pinned here.
            EXPECT_EQ(p.Name, "None");
            EXPECT_EQ(p.Index1, -1);
            EXPECT_EQ(p.Index2, -1);
        } else {
            EXPECT_EQ(p.Value, c.value);
        }
    }
}

// Unlike SetValue, replacing or clearing the entries neither sets the modified flag nor tells the
// views. Code that fills a store this way has to call SetModified itself before SaveUndo will
// write anything.
TEST_F(ParamDump, EntryListOperationsSendNothing)
{
    TDevParams copy = store.GetParams();
    store.ClearParams();
    EXPECT_EQ(store.Count(), 0);
    store.SetParams(copy);
    EXPECT_EQ(store.GetParams(), copy);
    EXPECT_FALSE(store.IsModified());
    EXPECT_TRUE(view->messages.isEmpty());
}

// ClearValues keeps the entries and puts a marker text in place of each value, whereas ClearParams
// removes the entries.
TEST_F(ParamDump, ClearValuesMarksEvenAnEmptyStore)
{
    store.ClearValues();
    for (const TDevParam &p : store.GetParams())
        EXPECT_EQ(p.Value, "-999999");
    TDocParamDump empty(nullptr, "x");
    empty.ClearValues();
    EXPECT_TRUE(empty.IsModified());
}

TEST_F(ParamDump, Properties)
{
    const QStringList names = {"Progress", "DeviceType", "DumpType", "UndoIndex", "UndoMax", "Device", "ID"};
    // The property numbers run from 10 to 16 in the order of the list, so the order matters: "ID"
    // is 16, the number GetProperty is called with below.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(store.GetPropertyIndex(names.at(i)), 10 + i) << names.at(i).toStdString();
    EXPECT_EQ(store.GetPropertyIndex("Description"), TDocument::PROP_DESCRIPTION);
    EXPECT_EQ(store.GetPropertyIndex("progress"), -1); // names compare exactly

    EXPECT_EQ(store.GetPropertyText("Description"), "TDocParamDump");
    EXPECT_EQ(store.GetPropertyByName("UndoMax").toInt(), 1);
    EXPECT_EQ(store.GetPropertyByName("UndoIndex").toInt(), 0);
    EXPECT_TRUE(store.SetPropertyByName("DeviceType", 5));
    EXPECT_TRUE(store.SetPropertyByName("Device", "12345"));
    EXPECT_TRUE(store.SetPropertyByName("ID", 3));
    EXPECT_EQ(store.GetPropertyByName("DeviceType").toInt(), 5);
    EXPECT_EQ(store.GetPropertyText("Device"), "12345");
    QVariant v;
    // GetProperty returns the number of the property it found and hands the value back through the
    // second argument.
    EXPECT_EQ(store.GetProperty(16, v), 16);
    EXPECT_EQ(v.toInt(), 3);
    EXPECT_FALSE(store.QuerySave(false));
}

// Parameter files carry the device type as a number: one that names no device type is refused and
// leaves the store of no type, so that it matches no instrument's type.
TEST_F(ParamDump, DeviceTypeNumbersThatNameNoTypeAreRefused)
{
    // Zero is a valid number, and it is also what a refused value leaves behind, so only the
    // return value separates the two. "Error" and an invalid QVariant would both convert to 0 as
    // well, yet they must be refused: a failed conversion may not pass for a real 0.
    const struct {
        QVariant value;
        bool taken;
        int stored;
    } cases[] = {
        {2, true, 2},
        {3, true, 3},
        {6, true, 6},
        {7, true, 7},
        {0, true, 0},
        {QStringLiteral("4"), true, 4},
        {1, false, 0},
        {8, false, 0},
        {-5, false, 0},
        {1000, false, 0},
        {QStringLiteral("Error"), false, 0},
        {QVariant(), false, 0},
    };
    for (const auto &c : cases) {
        // Starting each case from a valid type shows that a refusal resets the type to 0 instead
        // of keeping the earlier one.
        ASSERT_TRUE(store.SetPropertyByName("DeviceType", 5));
        EXPECT_EQ(store.SetPropertyByName("DeviceType", c.value), c.taken) << c.value.toString().toStdString();
        EXPECT_EQ(store.GetPropertyByName("DeviceType").toInt(), c.stored) << c.value.toString().toStdString();
    }
}

TEST_F(ParamDump, SnapshotBytesAreExact)
{
    TDevParams one = {TDevParam(17, "SerialNumber", 0, 3, "123456", true, -1, -1)};
    // Numbers are 32-bit little-endian, texts follow their length without a terminator, and
    // nothing is padded. The sum is 4 for the count, 20 for id, length and name, 8 for address and
    // cast type, 10 for the value, and 1 + 4 + 4 at the end: 51 bytes.
    const QByteArray expected = QByteArray::fromHex("01000000"  // N
                                                    "11000000"  // order id 17
                                                    "0c000000") // name length
                                + "SerialNumber" +
                                QByteArray::fromHex("00000000"  // address
                                                    "03000000"  // cast type
                                                    "06000000") // value length
                                + "123456" +
                                QByteArray::fromHex("01"         // read-only
                                                    "ffffffff"   // index 1
                                                    "ffffffff"); // index 2
    const QByteArray bytes = TDocParamDump::SnapshotBytes(one);
    EXPECT_EQ(bytes.size(), 51);
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    TDocParamDump store1(nullptr, QString());
    store1.SetParams(one);
    // SetParams leaves the flag clear, and SaveUndo writes nothing for an unmodified store.
    store1.SetModified(true);
    store1.SaveUndo();
    EXPECT_EQ(fileBytes(folder.file("_undo.un0")).toHex(), expected.toHex());
    EXPECT_FALSE(store1.IsModified());

    // texts in the 8-bit code page, one byte a character
    const TDevParams latin = {TDevParam(23, "TempUnit", 54, 8,
                                        QString::fromUtf8("\xc2\xb0"
                                                          "C"),
                                        false, 0, 0)};
    const QByteArray b = TDocParamDump::SnapshotBytes(latin);
    // Count, id, name length, the 8 letters of "TempUnit", address and cast type take 28 bytes, so
    // the value length is at 28 and the text at 32. The length is 2, where UTF-8 would need 3
    // bytes.
    EXPECT_EQ(b.mid(4 + 4 + 4 + 8 + 4 + 4, 4).toHex(), "02000000");
    EXPECT_EQ(b.mid(4 + 4 + 4 + 8 + 4 + 4 + 4, 2).toHex(), "b043");

    TDevParams back;
    ASSERT_TRUE(TDocParamDump::ParseSnapshot(bytes, back));
    EXPECT_EQ(back, one);
}

TEST_F(ParamDump, SaveUndoOnlyWhenModified)
{
    const QString file0 = folder.file("_undo.un0");
    QFile f(file0);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Known content that no snapshot could produce, so an untouched file can be told from a
    // rewritten one.
    f.write("earlier");
    f.close();
    store.SaveUndo(); // not modified
    EXPECT_EQ(fileBytes(file0), "earlier");

    store.SetValue("1", 17);
    // The number picks the last digit of the file name only; the undo index stays at 0 and file 0
    // is left alone.
    store.SaveUndoAt(3);
    EXPECT_EQ(fileBytes(file0), "earlier");
    EXPECT_EQ(fileBytes(folder.file("_undo.un3")), TDocParamDump::SnapshotBytes(store.GetParams()));
    EXPECT_EQ(store.GetPropertyByName("UndoIndex").toInt(), 0);
    EXPECT_FALSE(store.IsModified());

    // no file name outside the ten digits
    store.SetValue("2", 17);
    store.SaveUndoAt(-1);
    store.SaveUndoAt(10);
    EXPECT_TRUE(store.IsModified());
    // The characters next to the digits: '0' - 1 is '/' and '0' + 10 is ':', the names an
    // unchecked index would produce.
    EXPECT_FALSE(QFileInfo::exists(folder.file("_undo.un/")));
    EXPECT_FALSE(QFileInfo::exists(folder.file("_undo.un:")));
}

TEST_F(ParamDump, SnapshotThatCannotBeWrittenKeepsTheStoreModified)
{
    // The snapshot goes into the program's folder, so a program path in a folder that does not
    // exist makes the write fail.
    platform::setProgramFilePath(folder.file("missing/folder/Trelvan"));
    store.SetValue("1", 17);
    store.SaveUndo();
    EXPECT_TRUE(store.IsModified());
    platform::setProgramFilePath(folder.file("Trelvan"));
}

class ParamUndo : public ParamDump
{
protected:
    // Leaves the five entries in snapshot file 0 and the store unmodified. A test has to change a
    // value before Undo does anything.
    ParamUndo()
    {
        store.SetDevice(&device);
        store.SetValue("40012345", 17);
        store.SetValue("50.5", 20);
        store.SaveUndo(); // the snapshot before a change
    }
    RecordingDevice device;
};

TEST_F(ParamUndo, WritesTheSnapshotBackInFileOrder)
{
    store.SetValue("99", 20);
    store.Undo();
    // the empty-valued entry is no value and is not written
    const QList<QPair<int, QString>> expected = {{17, "40012345"}, {20, "50.5"}, {55, "t1"}, {55, "t2"}, {55, "t3"}};
    // Only id 20 was changed, but Undo sends the whole snapshot, including all three entries of id
    // 55 in their stored order.
    EXPECT_EQ(device.writes, expected);
    EXPECT_FALSE(device.lastWriteReport);
    EXPECT_FALSE(store.IsModified());
}

TEST_F(ParamUndo, NothingWhenNotModified)
{
    store.Undo();
    EXPECT_TRUE(device.writes.isEmpty());
}

TEST_F(ParamUndo, MarkerValuesAreNeverWritten)
{
    store.ClearValues();
    store.SetValue("N/A", 20);
    store.SaveUndo();
    // This change only marks the store as modified, so that Undo gets as far as reading the
    // snapshot, in which each value is a marker.
    store.SetValue("1", 17);
    store.Undo();
    EXPECT_TRUE(device.writes.isEmpty());
}

TEST_F(ParamUndo, AnotherDevicesSnapshotIsNotWrittenBack)
{
    // a second device's store takes its snapshot into the same file in the meantime
    TDocParamDump other(nullptr, QString());
    other.AddParam(TDevParam(17, "SerialNumber", 20, 4, "60000001", false, 0, 0));
    other.SetModified(true);
    // Both stores use file 0, so this replaces the fixture's snapshot: id 17 now reads 60000001
    // there, while the store under test holds 40012345.
    other.SaveUndo();

    store.SetValue("99", 20);
    store.Undo();
    EXPECT_TRUE(device.writes.isEmpty());
    EXPECT_TRUE(store.IsModified());
}

TEST_F(ParamUndo, DamagedSnapshotWritesNothing)
{
    const QString file0 = folder.file("_undo.un0");
    const QByteArray whole = fileBytes(file0);
    // One byte ends inside the entry count, five inside the first order id, and the last cut
    // removes only the final byte of the last entry. In that case four entries are still whole, so
    // the file must be parsed to its end before the first value is sent.
    for (int cut : {1, 5, int(whole.size()) - 1}) {
        QFile f(file0);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole.left(cut));
        f.close();
        store.SetValue(QString::number(cut), 20);
        store.Undo();
        EXPECT_TRUE(device.writes.isEmpty()) << cut;
        EXPECT_TRUE(store.IsModified());
    }
    QFile::remove(file0);
    store.Undo();
    EXPECT_TRUE(device.writes.isEmpty());
}

TEST_F(ParamDump, UndoWithoutDeviceDoesNothing)
{
    store.SetValue("1", 17);
    store.SaveUndo();
    store.SetValue("2", 17);
    store.Undo();
    EXPECT_TRUE(store.IsModified());
}

// Being one of the store's views is not enough to be refreshed by UpdateGrid; SetGrid binds the
// view separately.
TEST_F(ParamDump, UpdateGridRefreshesTheBoundView)
{
    store.UpdateGrid(); // none bound: nothing
    EXPECT_EQ(view->updates, 0);
    store.SetGrid(view);
    store.UpdateGrid();
    EXPECT_EQ(view->updates, 1);
}

} // namespace

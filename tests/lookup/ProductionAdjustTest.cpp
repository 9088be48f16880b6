// The road of a correction from production data against a calibrated instrument on the simulator,
// through the bus and the adjust library's stand-in: a data set of the instrument's production data
// file read into the list, the instrument adjusted from it and the new table appended to the file
// under the next number, the corrected list saved back as the same data set; an adjustment that
// fails appends nothing.

#include "LookupLine.h"

#include "DatFile.h"
#include "FormatSettings.h"
#include "StaticIniFile.h"
#include "TDocLookupVonDat.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using namespace lookuptest;

class ProductionAdjust : public LookupLine
{
protected:
    QString productionFile() const { return folder.path() + QStringLiteral("prod/vireo Typ04/40012/40012345v04.dat"); }
    QByteArray fileBytes() const
    {
        QFile f(productionFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The instrument read on the bus as the frame reads it; then the production data file with one
    // flow data set measured at the nominal points with a reference reading gain times the
    // instrument's, and a table stored before.
    void prepare(float gain)
    {
        start();
        staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                    folder.path() + QStringLiteral("prod"));
        container()->setActiveDevice(kSerial);
        bool ended = false;
        comm->submit([this] { device = TProductionDevice::readActive(); }, &context,
                     [&ended](const TBusOutcome&) { ended = true; });
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        ASSERT_TRUE(device.active);
        ASSERT_GT(device.header.range, 0.0f);
        QStringList setFlow, flowRef;
        for (float nominal : {100.0f, 75.0f, 50.0f, 25.0f, 0.0f}) {
            const float dut = nominal * 0.01f * device.header.range;
            setFlow << QString::number(double(dut));
            flowRef << QString::number(double(dut * gain));
        }
        QDir().mkpath(QFileInfo(productionFile()).path());
        QFile f(productionFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[DATA0]\r\nMode=Flow\r\nSetFlow=" + setFlow.join(';') + "\r\nFlowDevice=" + setFlow.join(';') +
                 "\r\nFlowRef=" + flowRef.join(';') + "\r\nPressureIn=0.20;0.20;0.20;0.20;0.2\r\nOperatorName=Eva\r\n" +
                 "[LOOKUP03]\r\nLookupIdent=1\r\n")
                    .toLatin1());
        f.close();

        dat.SetSettings({10, 100, 6});
        dat.SelectDeviceFile(device);
        ASSERT_EQ(dat.GetFile(), productionFile());
        dat.OpenForDevice(dat.GetFile(), device);
        DatFile numbers(dat.GetFile());
        dat.SetProperty(TDocLookupVonDat::PROP_NEXT_DATA_INDEX, numbers.getNextDataIndex());
        dat.SetProperty(TDocLookupVonDat::PROP_NEXT_LUT_INDEX, numbers.getNextLutIndex());
        dat.SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, 0);
        QTextStream none;
        dat.Read(none);
        ASSERT_EQ(dat.GetElementList().size(), 5);
    }

    TLookupOutcome adjust()
    {
        bool ended = false;
        TLookupOutcome outcome;
        EXPECT_TRUE(dat.StartOperation(TLookupAction::Adjust, comm.get(), &context, [&](const TLookupOutcome& o) {
            outcome = o;
            ended = true;
        }));
        EXPECT_TRUE(waitUntil([&] { return ended; })) << "the adjustment never reported";
        return outcome;
    }

    QObject context;
    TProductionDevice device;
    TDocLookupVonDat dat;
};

TEST_F(ProductionAdjust, ADataSetCorrectsTheInstrumentItsTableIsAppendedAndTheCorrectedSetSavedBack)
{
    prepare(1.02f);
    EXPECT_EQ(dat.GetPropertyByName("NextLutIndex").toInt(), 4);
    const std::vector<uint16_t> before = curve(57);
    const TLookupOutcome outcome = adjust();
    ASSERT_TRUE(outcome.ok()) << outcome.failureText.toStdString();
    EXPECT_GT(tableWrites(), 0);
    EXPECT_NE(curve(57), before) << "the instrument took the corrected table";

    DatFile file(productionFile());
    EXPECT_EQ(file.getNextLutIndex(), 5) << "the new table is LOOKUP04";
    EXPECT_EQ(dat.GetPropertyByName("NextLutIndex").toInt(), 5);
    EXPECT_TRUE(QString::fromLatin1(fileBytes()).contains(QStringLiteral("[LOOKUP04]")));

    // The list corrected by hand and saved: the same data set, read back as it was saved.
    // typed with the program's decimal mark
    dat.GetElementList()[2].SetValueAsString(TListElement::colReference,
                                             QStringLiteral("55") + platform::decimalSeparator() + QStringLiteral("5"));
    dat.SetModified(true);
    dat.Save();
    DatFile again(productionFile());
    again.load();
    ASSERT_NE(again.getData(0), nullptr);
    EXPECT_DOUBLE_EQ(again.getData(0)->getFlowRef().at(2), 55.5);
    EXPECT_EQ(again.getNextDataIndex(), 1);
    EXPECT_EQ(again.getNextLutIndex(), 5);
}

TEST_F(ProductionAdjust, AnAdjustmentThatFailsAppendsNothing)
{
    prepare(0.0f); // no usable reference reading: the adjust run fails
    const QByteArray before = fileBytes();
    const TLookupOutcome outcome = adjust();
    EXPECT_EQ(outcome.failedStep, TLookupOutcome::Step::Compute);
    EXPECT_EQ(tableWrites(), 0);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(dat.GetPropertyByName("NextLutIndex").toInt(), 4);
}

} // namespace

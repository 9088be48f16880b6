// The adjust library on jobs written by hand: the answer it writes for a fixture of measurement
// lines, each flow curve under its own name, and its distinct codes for what it cannot do.

#include "qent_adjust.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

QString list(int n, int (*f)(int))
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QString::number(f(i)) + QLatin1Char(';');
    return text;
}

struct JobParts {
    QString range = QStringLiteral("100");
    QString lines = QStringLiteral("<Line Nominal=\"50\" DUT=\"50,0\" Reference=\"55\" />"
                                   "<Line Nominal=\"100\" DUT=\"100\" Reference=\"100.0\" />");
    QString flow4000 = list(257, [](int i) { return i == 256 ? 0 : -16256; }); // carries the 0xC000 curve
    QString flowC000 = list(257, [](int i) { return i == 256 ? 0 : (i % 2 ? 16256 : 32512); });
    QString ticks = list(257, [](int i) { return (i - 127) * 256; });
    QString prolog;
};

QByteArray job(const JobParts &p)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n") + p.prolog +
            QStringLiteral("<Adjustment_Input>\r\n\t<General\tDeviceType=\"Vireo4\" />\r\n\t<LUT_FROM_DEVICE>\r\n"
                           "\t\t<FlowTicks_0x4000>\r\n\t\t%1\r\n\t\t</FlowTicks_0x4000>\r\n"
                           "\t\t<FlowTicks_0xC000>\r\n\t\t%2\r\n\t\t</FlowTicks_0xC000>\r\n"
                           "\t\t<LookupTicks>\r\n\t\t%3\r\n\t\t</LookupTicks>\r\n\t</LUT_FROM_DEVICE>\r\n"
                           "\t<Operator_Part>\r\n\t\t<General\t\tSerialNumber=\"1\" \t\tRange=\"%4\" />\r\n"
                           "\t\t<Entries>\r\n%5\r\n\t\t</Entries>\r\n\t</Operator_Part>\r\n</Adjustment_Input>\r\n")
                .arg(p.flow4000, p.flowC000, p.ticks, p.range, p.lines))
        .toLatin1();
}

class AdjustLibrary : public ::testing::Test
{
protected:
    QString jobPath() const { return dir.filePath("1_toDLL.xml"); }
    QString answerPath() const { return dir.filePath("1_toDLLfromDLL.xml"); }
    int run(const QByteArray &bytes)
    {
        QFile f(jobPath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return qent_adjust(QFile::encodeName(jobPath()).constData());
    }
    // The answer's lists by element name, and its device type.
    std::map<QString, QStringList> answer(QString *deviceType = nullptr)
    {
        QFile f(answerPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        std::map<QString, QStringList> lists;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString name = xml.name().toString();
            if (name == QLatin1String("General") && deviceType)
                *deviceType = xml.attributes().value("DeviceType").toString();
            else if (name.startsWith("FlowTicks") || name == QLatin1String("LookupTicks"))
                lists[name] = xml.readElementText().trimmed().split(';');
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return lists;
    }

    QTemporaryDir dir;
};

TEST_F(AdjustLibrary, CorrectsBothFlowCurvesAndGivesEachBackUnderItsOwnName)
{
    ASSERT_EQ(run(job(JobParts())), QENT_ADJUST_OK);
    QString deviceType;
    auto lists = answer(&deviceType);
    EXPECT_EQ(deviceType, "Vireo4");
    ASSERT_EQ(lists["FlowTicks_0x4000"].size(), 258); // 257 values and the empty text after the last ';'
    ASSERT_EQ(lists["FlowTicks_0xC000"].size(), 258);
    // the job's FlowTicks_0xC000 (the 0x4000 curve): half range gets 1.1, full range 1.0
    EXPECT_EQ(lists["FlowTicks_0x4000"][0], "32512");
    EXPECT_EQ(lists["FlowTicks_0x4000"][1], "17882");
    EXPECT_EQ(lists["FlowTicks_0x4000"][256], "0") << "the marker's place comes back as it went";
    EXPECT_EQ(lists["FlowTicks_0xC000"][5], "-17882");
    EXPECT_EQ(lists["LookupTicks"][0], "-32512");
    EXPECT_EQ(lists["LookupTicks"][255], "32768");
}

TEST_F(AdjustLibrary, AnIdentityAdjustmentNeverSwapsTheFlowCurves)
{
    JobParts p;
    p.lines = "<Line DUT=\"40\" Reference=\"40\" />";
    ASSERT_EQ(run(job(p)), QENT_ADJUST_OK);
    auto lists = answer();
    EXPECT_EQ(lists["FlowTicks_0x4000"].mid(0, 257), p.flowC000.split(';').mid(0, 257));
    EXPECT_EQ(lists["FlowTicks_0xC000"].mid(0, 257), p.flow4000.split(';').mid(0, 257));
}

TEST_F(AdjustLibrary, DistinctCodesForWhatItCannotDo)
{
    auto with = [](const std::function<void(JobParts &)> &change) {
        JobParts p;
        change(p);
        return job(p);
    };
    const struct {
        const char *what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"not XML", "just text", QENT_ADJUST_JOB_UNREADABLE},
        {"another document element", job(JobParts()).replace("Adjustment_Input", "Other"), QENT_ADJUST_JOB_UNREADABLE},
        {"a document type declaration",
         with([](JobParts &p) { p.prolog = "<!DOCTYPE Adjustment_Input [<!ENTITY x \"1;\">]>\n"; }),
         QENT_ADJUST_JOB_UNREADABLE},
        {"a short flow curve", with([](JobParts &p) { p.flow4000 = "1;2;3;"; }), QENT_ADJUST_JOB_UNREADABLE},
        {"a tick that is no number", with([](JobParts &p) { p.ticks.replace(0, 1, "x"); }), QENT_ADJUST_JOB_UNREADABLE},
        {"no line with both readings above 0",
         with([](JobParts &p) { p.lines = "<Line DUT=\"0\" Reference=\"5\" /><Line DUT=\"5\" Reference=\"-1\" />"; }),
         QENT_ADJUST_NO_USABLE_LINE},
        {"no line at all", with([](JobParts &p) { p.lines.clear(); }), QENT_ADJUST_NO_USABLE_LINE},
        {"a range of 0", with([](JobParts &p) { p.range = "0"; }), QENT_ADJUST_NO_USABLE_LINE},
    };
    for (const auto &c : cases) {
        QFile::remove(answerPath());
        EXPECT_EQ(run(c.bytes), c.code) << c.what;
        EXPECT_FALSE(QFile::exists(answerPath())) << c.what;
    }
    EXPECT_EQ(qent_adjust(nullptr), QENT_ADJUST_JOB_UNREADABLE);
    EXPECT_EQ(qent_adjust(QFile::encodeName(dir.filePath("none.xml")).constData()), QENT_ADJUST_JOB_UNREADABLE);

    // the answer's place is taken by a folder
    ASSERT_TRUE(QDir().mkpath(answerPath()));
    EXPECT_EQ(run(job(JobParts())), QENT_ADJUST_ANSWER_NOT_WRITTEN);
}

} // namespace

// The adjustment job file: byte for byte against a golden file, its numbers under both decimal
// separators, the escaping of texts and the ISO-8859-1 bytes it declares.

#include "CJustierung.h"

#include "AdjustTestDocument.h"
#include "CException.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QDir>
#include <QLocale>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Fills the document with fixed values before a test builds its job. Tests that need other values
// change the document first and construct the job afterwards, so the order of these two steps
// matters.
class AdjustJobFile : public adjusttest::Fixture
{
protected:
    AdjustJobFile()
    {
        LUT &lut = document.lut;
        // The two escaped bytes are the UTF-8 form of one letter that ISO-8859-1 holds as a single
        // byte, so the job file has to convert it.
        lut.setProperty("User", "Ann M\xc3\xbcller-2");
        lut.setProperty("DataSource", "1;3");
        lut.setProperty("FlowRange", "100");
        lut.setProperty("Dynamic", "3");
        lut.setProperty("LookupInfo", "7");
        lut.setProperty("GasName", "N2 (Stickstoff)");
        lut.setProperty("Gas", "N2");
        lut.setProperty("kn_Unit", "ln/min");
        lut.setProperty("TempCalib", "20.5");
        lut.setProperty("CalibPressure", "1.20000004768372");
        lut.setProperty("kn_sccm", "1000");
        lut.setProperty("SerialNumber", "123456");
        lut.setLookupIdent(0x80000005u);
        document.range = 200;
        // 1.1f has no exact binary form and comes out as 1.10000002384186 with 15 digits, while
        // 1.5f is exact and stays 1.5. The line after this one is all zeros and empty texts, the
        // bare minimum a line can hold.
        document.lines.append(TListElement(&document, 50, 1.5f, 1.1f, 2.5f, 0, 965, 21.5f, 40, "100200", "first"));
        document.lines.append(TListElement(&document, 0, 0, 0, 0, 0, 0, 0, 0, "", ""));
    }
    // A job whose curves are small enough to read: gaps, negatives and fractions.
    void giveCurves(CJustierung &job)
    {
        // Index 1 is left out of c4000 on purpose: writing the job has to add the missing point
        // between 0 and 2. The ticks curve stays empty.
        StelleSet c4000, cC000, ticks;
        c4000[0].value = 1;
        c4000[2].value = 3;
        cC000[0].value = 512.9;
        cC000[1].value = -0.7;
        cC000[2].value = -3.7;
        job.setJobCurves(c4000, cC000, ticks);
    }
    QString golden(const char *name)
    {
        QByteArray bytes = adjusttest::readBytes(QStringLiteral(TRELVAN_SOURCE_DIR "/tests/Justierung/data/") +
                                                 QLatin1String(name));
        // Date and time cannot stand fixed in the golden file, so its placeholders are filled from
        // the program's clock in the system locale's formats. The match needs this reading to give
        // the same text as the one the job was written with.
        const QDateTime now = platform::now();
        bytes.replace("@DATE@", QLocale::system().toString(now.date(), QLocale::ShortFormat).toLatin1());
        bytes.replace("@TIME@", QLocale::system().toString(now.time(), QLocale::LongFormat).toLatin1());
        // Latin-1 maps each byte to exactly one character, so comparing the strings still compares
        // the files byte for byte, and a failure prints as readable text.
        return QString::fromLatin1(bytes);
    }
};

TEST_F(AdjustJobFile, WrittenByteForByteAsTheGoldenFile)
{
    // The golden file is written with a decimal point, so the separator is set here and does not
    // depend on the machine's locale.
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    CJustierung job(document, enumDeviceType::Vireo4);
    giveCurves(job);
    const QString path = folder.file("123456_backup_toDLL.xml");
    ASSERT_TRUE(job.writeJobFile(path));
    const QByteArray written = adjusttest::readBytes(path);
    const QString expected = golden("job-vireo4.xml");
    EXPECT_EQ(QString::fromLatin1(written), expected);
    // the curve with a gap was given the missing point
    EXPECT_EQ(job.getFlowCurve4000().count(1), 1u);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(AdjustJobFile, NumbersFollowTheDecimalSeparatorWhereTheFormSaysSo)
{
    platform::ScopedFormatSettings format(QLatin1Char(','), QLatin1Char('.'));
    // FlowRange shows both ways of writing: CalMaxFlow is formatted as a number and becomes 2,5,
    // while Range keeps the point. EndValue is FlowRange divided by Dynamic, here 2.5 / 3 =
    // 0,833333333333333.
    document.lut.setProperty("FlowRange", "2.5");
    CJustierung job(document, enumDeviceType::Vireo5);
    const QString text = job.jobText();
    EXPECT_TRUE(text.contains("CalMaxFlow=\"2,5\" ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Range=\"2.5\" "));
    EXPECT_TRUE(text.contains("DUT=\"1,10000002384186\" "));
    EXPECT_TRUE(text.contains("Reference=\"1,5\" "));
    EXPECT_TRUE(text.contains("TempCalib=\"20,5\" "));
    EXPECT_TRUE(text.contains("EndValue=\"0,833333333333333\" "));
    EXPECT_TRUE(text.contains("DeviceType=\"Vireo5\" "));
}

TEST_F(AdjustJobFile, EndValueAndDeviceTypeNames)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    const struct {
        const char *range;
        const char *dynamic;
        const char *endValue;
    } ends[] = {{"100", "10", "10"}, {"100", "3", "33.3333333333333"}, {"100", "0", "0"}, {"100", "", "0"}};
    // EndValue is 100 / 10 = 10 and 100 / 3 = 33.3333333333333. A Dynamic of 0 or an empty one
    // must give 0 and not the result of a division by zero.
    for (const auto &c : ends) {
        document.lut.setProperty("FlowRange", c.range);
        document.lut.setProperty("Dynamic", c.dynamic);
        CJustierung job(document, enumDeviceType::Vireo4);
        EXPECT_TRUE(job.jobText().contains(QStringLiteral("EndValue=\"%1\" ").arg(c.endValue))) << c.dynamic;
    }
    // Ostra2 is written without its number, whereas the Vireo types keep theirs. Types that have
    // no name in the job format share one fallback text.
    const struct {
        enumDeviceType type;
        const char *name;
    } types[] = {{enumDeviceType::Ostra2, "Ostra"},
                 {enumDeviceType::Vireo3, "Vireo3"},
                 {enumDeviceType::Vireo6, "Vireo6"},
                 {enumDeviceType::ExternalReference, "unknown_device_type"},
                 {enumDeviceType::None, "unknown_device_type"}};
    for (const auto &c : types) {
        CJustierung job(document, c.type);
        EXPECT_TRUE(job.jobText().contains(QStringLiteral("DeviceType=\"%1\" ").arg(c.name))) << c.name;
    }
    // An empty user is written as 0 in both attributes that carry the name, not as an empty text.
    document.lut.setProperty("User", "");
    CJustierung job(document, enumDeviceType::Vireo4);
    const QString text = job.jobText();
    EXPECT_TRUE(text.contains("User=\"0\" "));
    EXPECT_TRUE(text.contains("OperatorsName=\"0\" "));
}

TEST_F(AdjustJobFile, TextsAreEscapedAndTheFileIsIso88591)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    // The fixture's lines are removed so that the file has a single Line element and the parser
    // loop below cannot pick up another one's texts.
    document.lines.clear();
    const QString refInstr = QStringLiteral("R") + QChar(0xE9) + QStringLiteral("f<1>");
    // Three kinds of character that need care: markup to be escaped, the control characters 0x01
    // and 0x7F, which are dropped, and the euro sign, which ISO-8859-1 lacks and which becomes a
    // question mark. The tail after c is therefore a blank and "?".
    const QString note = QStringLiteral("a \"b\" & c") + QChar(0x01) + QChar(0x7F) + QStringLiteral(" ") +
                         QChar(0x20AC);
    document.lines.append(TListElement(&document, 50, 1, 1, 0, 0, 0, 0, 0, refInstr, note));
    document.lut.setProperty("SerialNumber", "12\"3<4");
    CJustierung job(document, enumDeviceType::Vireo4);
    const QString path = folder.file("escaped_toDLL.xml");
    ASSERT_TRUE(job.writeJobFile(path));
    const QByteArray bytes = adjusttest::readBytes(path);
    // The literal is split after \xe9 because the f that follows is a hex digit too and would be
    // read as part of the same escape.
    EXPECT_TRUE(bytes.contains("RefInstr=\"R\xe9"
                               "f&lt;1&gt;\" "))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("Note=\"a &quot;b&quot; &amp; c ?\" "));
    EXPECT_TRUE(bytes.contains("SerialNumber=\"12&quot;3&lt;4\" "));

    // a parser that honours the declared encoding gets the texts back
    QXmlStreamReader xml(bytes);
    QString readRefInstr, readNote, serial;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Line")) {
            readRefInstr = xml.attributes().value("RefInstr").toString();
            readNote = xml.attributes().value("Note").toString();
        } else if (xml.attributes().hasAttribute("SerialNumber")) {
            serial = xml.attributes().value("SerialNumber").toString();
        }
    }
    // atEnd() is also true after a parse error, so the loop alone does not show that the whole
    // file was read.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(readRefInstr, refInstr);
    // The note does not come back as it was given: the dropped and replaced characters are lost
    // for good, while the escaped ones return unchanged.
    EXPECT_EQ(readNote, "a \"b\" & c ?");
    EXPECT_EQ(serial, "12\"3<4");
}

TEST_F(AdjustJobFile, AJobThatCannotBeWrittenThrowsAndLeavesTheOldOne)
{
    CJustierung job(document, enumDeviceType::Vireo4);
    // Neither folder of this path exists. The write must throw and not merely return false, and it
    // must leave no file behind.
    const QString path = folder.file("nofolder/sub/job_toDLL.xml");
    EXPECT_THROW(job.writeJobFile(path), CExceptions);
    EXPECT_FALSE(QFile::exists(path));

    // An existing file is no obstacle: the first write replaces foreign content and the second
    // replaces a job. The final text must equal jobText() exactly, so nothing of the older content
    // may remain at the end.
    const QString old = folder.file("old_toDLL.xml");
    ASSERT_TRUE(adjusttest::writeBytes(old, "old job"));
    ASSERT_TRUE(job.writeJobFile(old));
    ASSERT_TRUE(job.writeJobFile(old));
    EXPECT_EQ(QString::fromLatin1(adjusttest::readBytes(old)), job.jobText()) << "the second write replaced the first";
}

} // namespace

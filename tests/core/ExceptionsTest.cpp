/*
 * Follows an error on its way up through the callers. CExceptions::passOn, called inside a catch
 * block, takes whatever is in flight and throws it on as a CExceptions; one test reads the
 * resulting records, the other the values the exception types carry.
 */
#include "CException.h"
#include "ExceptionChain.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using testsupport::DocOperation;
using testsupport::TestProgramFolder;

TEST(Exceptions, PassingAddsRecordsAndConvertsForeignErrors)
{
    TestProgramFolder folder;
    DocOperation op;
    try {
        op.outer();
        FAIL();
    } catch (const CExceptions& e) {
        // The records run outward: first() is the original error, last() the outermost operation
        // that passed it on.
        ASSERT_EQ(e.count(), 3);
        EXPECT_EQ(e.first().getMessage(), "Datei fehlt");
        EXPECT_EQ(e.at(1).getMessage(), "TDocument::Open");
        EXPECT_EQ(e.last().getClassName(), "TDocDataLogger");
        EXPECT_EQ(e.last().getLine(), 30);
        EXPECT_EQ(e.last().getCode(), 0);
    }
    try {
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            CExceptions::passOn("TDocument::Save", "TDocument", "TDocument", 40);
        }
    } catch (const CExceptions& e) {
        ASSERT_EQ(e.count(), 1);
        EXPECT_EQ(e.first().getMessage(), "TDocument::Save disk full");
    }
    // None of these is a std::exception, so there is no what() text to append as with "disk full"
    // above; each ends as one record with the fixed text.
    for (auto thrower : std::initializer_list<std::function<void()>>{[] { throw 42; }, [] { throw CPortLost(10000); },
                                                                     [] { throw CRefusal("nein"); }}) {
        try {
            try {
                thrower();
            } catch (...) {
                CExceptions::passOn("TDocument::Save", "TDocument", "TDocument", 50);
            }
        } catch (const CExceptions& e) {
            ASSERT_EQ(e.count(), 1);
            EXPECT_EQ(e.first().getMessage(), "TDocument::Save (unbekannter Fehler)") << "operation text + text 481";
        }
    }
}

TEST(Exceptions, CategoryCodeAndTypedValues)
{
    const CExceptions e("short receive", "CSerial", "CSerial", 99, 2);
    EXPECT_EQ(e.first().getCode(), 2);
    EXPECT_EQ(CPortLost(10002).getNumber(), 10002);
    EXPECT_EQ(CRefusal("text 365").getText(), "text 365");
    // A local type: classNameOf must give its bare name, without the enclosing function.
    struct TDocDataLogger {
    } logger;
    EXPECT_EQ(classNameOf(&logger), "TDocDataLogger");
}

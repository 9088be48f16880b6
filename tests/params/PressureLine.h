#pragma once
// The pressure controller page over a generation-6 instrument that the simulator makes a pressure
// controller, with the page's live timer left to the test or running as the user has it.

#include "PageLine.h"

#include "PressureController.h"
#include "SimRegisters.h"
#include "TPressureControllerView.h"
#include "TPressureRules.h"

#include <QPushButton>
#include <QTimer>

namespace paramtest {

using namespace pressure;

inline const TInstrument kPressureController{"6.0.11", 6, 5, "60000005"};

class PressureLine : public PageLine<TPressureControllerView>
{
protected:
    // The instrument made a pressure controller, more set up by before, and the page shown.
    TPressureControllerView& showController(const std::function<void()>& before = {})
    {
        TPressureControllerView& p = showPage(kPressureController, [this, before] {
            makeController(kPressureController.address);
            if (before)
                before();
        });
        // the test steps the live cycle itself
        p.Timer2->stop();
        return p;
    }
    // The same with the page's live cycle running on its timer, as the user has it.
    TPressureControllerView& showLiveController(const std::function<void()>& before = {})
    {
        return showPage(kPressureController, [this, before] {
            makeController(kPressureController.address);
            if (before)
                before();
        });
    }
    void makeController(uint8_t at)
    {
        reshapeSlave(at, [this, at](sim::SlaveImage& image) {
            ASSERT_TRUE(sim::makePressureController(instruments.at(at), &image));
        });
    }
    void readPage()
    {
        readAgain();
        page->Timer2->stop();
    }
    void savePress()
    {
        page->btnSavePress->click();
        settlePage();
        page->Timer2->stop();
    }
    float floatValue(int id) const { return testsupport::floatAt(line->simulator(), address, reg(address, id)); }
    void setRegister(int id, int value) { line->simulator().setRegister(address, reg(address, id), uint16_t(value)); }
    int registerOf(int id) const { return line->simulator().registerValue(address, reg(address, id)); }
};

} // namespace paramtest

#pragma once
// What the main window needs of the subsystems built on top of the shell. The program's wiring
// (app/ProgramWiring) fills every entry at start, before the main window is created. A window made
// with an entry left empty (the shell's own tests make it so, without the layers above) does without
// that part: its page or command is disabled.

#include "TBusReports.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CDeviceNew;
class IBus;
class IRecorder;
class QDialog;
class CInterfaceSettings;
class QWidget;
class TBaseFrame;
class TDocument;

struct TMainWindowServices {
    // The four tab frames, each created with its page as owner and parent and given the window's
    // bus, the one road to the instruments. Without a factory the page has no frame. A frame
    // that records (IRecorder) is asked by the window whether its run holds the bus and is handed
    // the set-points given during its run.
    using TFrameFactory = std::function<TBaseFrame*(QWidget* page, IBus& bus)>;
    TFrameFactory createLUTBaseFrame;
    TFrameFactory createDataloggerFrame;
    TFrameFactory createParameterFrame;
    TFrameFactory createMixFrame;

    // The pressure graph window on the one bus, made hidden; recorder is set to its recording,
    // which the main window hands the set-points given while the window is open.
    std::function<QDialog*(IBus& bus, IRecorder** recorder)> createPressureGraph;

    // The forms that the program entry creates after the main window and the error window.
    std::function<QWidget*()> createPressureControllerForm;
    std::function<QWidget*()> createConnectionForm;

    // The reference-instrument list: a TDocRefDeviceList without parent ("File" preset to its
    // default file), its open operation, its serial numbers in list order, whether it lists a
    // serial number, adding one (through its frame; the list saves itself), and showing the list in
    // its modal form placed at the given screen position (an entry added there makes the external
    // reference instrument on the bus).
    std::function<TDocument*()> createRefDeviceList;
    std::function<bool(TDocument* list, const QString& fileName)> openRefDeviceList;
    std::function<QStringList(TDocument* list)> refDeviceSerialNumbers;
    std::function<bool(TDocument* list, const QString& serialNumber)> refDeviceListContains;
    std::function<void(TDocument* list, const QString& serialNumber)> addToRefDeviceList;
    std::function<void(TDocument* list, IBus& bus, int left, int top)> showRefDeviceList;

    // Shows or hides the serial traffic monitor of the port of every listed device.
    std::function<void(bool visible)> setSerialMonitorsVisible;

    // The device list's tools: the connection settings form shown modally (its settings become the
    // bus search's), the register tool for a serial number and the parameter frame's alarm page.
    std::function<std::shared_ptr<CInterfaceSettings>()> showConnectionForm;
    std::function<void(const QString& serialNumber)> openRegisterTool;
    std::function<void(TBaseFrame* parameterFrame)> showAlarmPage;
    // The parameter frame's alarm page: whether it has been made, and a status step of the selected
    // instrument shown on its lamps and counters.
    std::function<bool(TBaseFrame* parameterFrame)> hasAlarmPage;
    std::function<void(TBaseFrame* parameterFrame, const TPollResult& result)> showAlarmWords;
    // The parameter frame's alarm picture (ImageAlarmOn), shown while the selected instrument is in
    // alarm and hidden otherwise.
    std::function<void(TBaseFrame* parameterFrame, bool alarm)> showAlarmPicture;
    // CDeviceOstra2::setMode of an Ostra device (1 on, 2 off), sent before it is switched on or off.
    std::function<bool(CDeviceNew* device, int mode)> setOstraMode;
};

TMainWindowServices& mainWindowServices();

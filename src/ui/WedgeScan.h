#pragma once
// A keyboard-wedge scanner types its code as a burst of keys closed by Enter, into whatever has the focus. A
// window that takes scans in a box of its own (a bill's scan box, the payment's card box) is a scan target: a
// burst typed into any other field of it goes to that box, and the field gets back what it held before the
// burst. A burst that comes while a message box is up is not taken at all: the box stays until the user
// answers it, and the scan is not entered behind it.
#include <QString>

class QWidget;

class IWedgeScanTarget {
public:
    virtual ~IWedgeScanTarget() = default;
    // Whether a burst typed into this field of the window is moved to the window's scan box. Fields that take
    // scans themselves carry the property kTakesScans and are never asked.
    virtual bool MovesScanFrom(const QWidget& field) const = 0;
    // A scan typed into another field, which has been given back what it held.
    virtual void ScanTypedElsewhere(const QString& text) = 0;
};

// The property of a field that takes scans itself (a scan box, a card box).
inline constexpr const char* kTakesScans = "takesScans";

// Installs the router on the application, once; a scan target is found among the focus widget's parents within
// its own window (a dialog over a target keeps its scans).
void InstallWedgeScanRouter();

// Keys closer together than this are typed by a device, not a hand; a burst is a scan from this length on.
inline constexpr int kWedgeKeyGapMs = 60;
inline constexpr int kShortestWedgeScan = 6;

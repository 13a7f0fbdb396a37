#pragma once
// Errors that carry the system's message text (UTF-8). Windows catch them once at the action
// boundary and show the text in the error box.
#include <stdexcept>
#include <string>

class EDumoError : public std::runtime_error {
public:
    explicit EDumoError(const std::string& message) : std::runtime_error(message) {}
};

// A value that cannot be converted (bad date text, not a number, bad base64 ...).
class EConvertError : public EDumoError {
public:
    using EDumoError::EDumoError;
};

// Misuse of a dataset: unknown field, wrong state, required field empty, closed dataset ...
class EDatabaseError : public EDumoError {
public:
    using EDumoError::EDumoError;
};

// A data packet that cannot be read: not XML, wrong shape, unknown field type, bad value text.
class EPacketError : public EDumoError {
public:
    using EDumoError::EDumoError;
};

// A silent abort: the action stops and no box is shown (the user has been told already, or chose so).
class EAbort : public EDumoError {
public:
    EAbort() : EDumoError("") {}
};

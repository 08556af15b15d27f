#pragma once
// A print into a PDF file, through the atomic writer: the printer writes the
// writer's temporary, and the file the user named takes the page only when it
// is complete, so a failure (a full disk) leaves the old file as it was.

#include <QString>
#include <functional>
#include <string>

class QPrinter;

struct PrintIntoFileOutcome {
    bool printed = false;
    // Why the file was not written ("No space left on device", or "the page
    // could not be written" where the printer gave no reason); empty when it
    // was.
    std::string error;
};

// printer's output file is the target; print() runs the print job on printer.
// The printer's output file is the target again when this returns.
PrintIntoFileOutcome PrintIntoFile(QPrinter& printer, const std::function<bool()>& print);

#pragma once
// Which pages of a document go on paper, and in what order, for a printer set up by the
// print dialog: the pages chosen, last page first when asked, and the copies the printer
// leaves to the program (collated: the whole run again; not collated: each page again).
#include <QString>
#include <vector>

class QPrinter;

namespace platform {

// The page numbers (from 1) to draw, one sheet each, in order; empty when the pages chosen
// lie past the document's end. A printer that makes the copies itself is handed one run.
std::vector<int> pagesToPrint(const QPrinter& printer, int pageCount, bool printerMakesCopies);
// The same for the printer's own copy support (a PDF file makes none).
std::vector<int> pagesToPrint(const QPrinter& printer, int pageCount);

// What the user is told when the pages chosen are none of the document's.
QString noPagesChosenMessage(int pageCount);

}  // namespace platform

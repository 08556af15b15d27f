/*
 * Returns paths fixed at compile time; QStringLiteral needs both macros to expand to string
 * literals.
 */
#include "program_paths.h"

QString ProgramPath() {
    return QStringLiteral(ZT_PROGRAM_PATH);
}

QString SpectrumReferenceScript() {
    return QStringLiteral(ZT_SPECTRUM_REFERENCE);
}

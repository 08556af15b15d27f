#pragma once
// The integer type line stepping multiplies in: coordinates are an int plus
// an int offset, so steps and minor fit in 34 bits and their product needs
// more than 64.

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 WideProduct;
#else
using WideProduct = long double; // may round, but only for lines millions of pixels long
#endif

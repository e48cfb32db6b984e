#pragma once

namespace tvr::bench
{
// The 24-key sweep takes minutes, so it is registered only on request (tavrin-bench --key-sweep).
void registerKeySweep();
} // namespace tvr::bench

#pragma once

/** Network helpers for tests and benchmarks that start servers. */
namespace SorvanTestNet
{
	/** A loopback port nobody listens on right now (the kernel's pick for an ephemeral bind); 0 when none could be had. */
	int FindFreePort();
}

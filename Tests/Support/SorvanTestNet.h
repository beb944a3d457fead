#pragma once

/** Network helpers for tests and benchmarks that start servers. */
namespace SorvanTestNet
{
	/**
	 * A loopback port nobody listens on, outside the range the kernel gives outgoing connections, and
	 * claimed for this program until it exits so that no other test program picks it; 0 when none
	 * could be had.
	 */
	int FindFreePort();
}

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

	/** Claims Port for this program as FindFreePort does; false when a live program holds it already. */
	bool TryClaimPort(int Port);

	/** A new TCP connection to 127.0.0.1:Port (the caller closes it); -1 when it cannot be made. */
	int ConnectLoopback(int Port);
}

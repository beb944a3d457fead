/*
 * Fills Out with Num bytes from OpenSSL's generator; a negative count or a null buffer fails.
 */
#include "Misc/SecureRandom.h"

#include <openssl/rand.h>

bool FSecureRandom::GetBytes(void* Out, int32 Num)
{
	if (Num < 0 || (Num > 0 && Out == nullptr))
	{
		return false;
	}
	if (Num == 0)
	{
		return true;
	}
	return RAND_bytes(static_cast<unsigned char*>(Out), Num) == 1;
}

#pragma once

#include "UObject/Object.h"

#include <type_traits>

/** Casts an object to T when it is a T (or subclass), else nullptr. */
template <class To, class From>
To* Cast(From* Src)
{
	if constexpr (std::is_base_of_v<To, From>)
	{
		return Src;
	}
	else
	{
		return Src && Src->IsA(To::StaticClass()) ? (To*)Src : nullptr;
	}
}

template <class To, class From>
const To* Cast(const From* Src)
{
	return Cast<To>(const_cast<From*>(Src));
}

/** Casts and checks that the object is a T (null allowed only when the mode says so). */
template <class To, class From>
To* CastChecked(From* Src)
{
	check(Src && Src->IsA(To::StaticClass()));
	return (To*)Src;
}

template <class To, class From>
const To* CastChecked(const From* Src)
{
	return CastChecked<To>(const_cast<From*>(Src));
}

/** Casts only when the object's class is exactly T's. */
template <class To, class From>
To* ExactCast(From* Src)
{
	return Src && Src->GetClass() == To::StaticClass() ? (To*)Src : nullptr;
}

template <class To, class From>
const To* ExactCast(const From* Src)
{
	return ExactCast<To>(const_cast<From*>(Src));
}

/*
 * Holds at most one OptionalType in raw aligned storage inside the object, with bIsSet recording
 * whether that storage holds a constructed value. Every constructor and assignment funnels through
 * Emplace, which builds a temporary, destroys the old value through Reset and move-constructs into
 * Storage. Because of this, the destructor only needs Reset.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <new>

// A value that may be unset, stored in place.
template <typename OptionalType>
class TOptional
{
public:
	using ElementType = OptionalType;

	TOptional() = default;
	TOptional(const OptionalType& InValue)
	{
		Emplace(InValue);
	}
	TOptional(OptionalType&& InValue)
	{
		Emplace(MoveTemp(InValue));
	}
	TOptional(const TOptional& Other)
	{
		if (Other.bIsSet)
		{
			Emplace(*Other.GetPtr());
		}
	}
	// The source keeps its flag and its moved-from value; only its contents are moved.
	TOptional(TOptional&& Other) noexcept
	{
		if (Other.bIsSet)
		{
			Emplace(MoveTemp(*Other.GetPtr()));
		}
	}
	~TOptional()
	{
		Reset();
	}

	TOptional& operator=(const TOptional& Other)
	{
		if (this != &Other)
		{
			if (Other.bIsSet)
			{
				Emplace(*Other.GetPtr());
			}
			else
			{
				Reset();
			}
		}
		return *this;
	}
	TOptional& operator=(TOptional&& Other) noexcept
	{
		if (this != &Other)
		{
			if (Other.bIsSet)
			{
				Emplace(MoveTemp(*Other.GetPtr()));
			}
			else
			{
				Reset();
			}
		}
		return *this;
	}
	TOptional& operator=(const OptionalType& InValue)
	{
		// Assigning the held value to itself returns early instead of copying it through Emplace.
		if (bIsSet && GetPtr() == &InValue)
		{
			return *this;
		}
		Emplace(InValue);
		return *this;
	}
	TOptional& operator=(OptionalType&& InValue)
	{
		Emplace(MoveTemp(InValue));
		return *this;
	}

	template <typename... ArgsType>
	OptionalType& Emplace(ArgsType&&... Args)
	{
		// Build first: an argument may refer to the current value.
		OptionalType Temp(Forward<ArgsType>(Args)...);
		Reset();
		new (Storage) OptionalType(MoveTemp(Temp));
		bIsSet = true;
		return *GetPtr();
	}

	void Reset()
	{
		if (bIsSet)
		{
			bIsSet = false;
			GetPtr()->~OptionalType();
		}
	}

	FORCEINLINE bool IsSet() const { return bIsSet; }
	FORCEINLINE explicit operator bool() const { return bIsSet; }

	OptionalType& GetValue()
	{
		check(bIsSet);
		return *GetPtr();
	}
	const OptionalType& GetValue() const
	{
		check(bIsSet);
		return *GetPtr();
	}
	// When unset, this returns a reference to DefaultValue, so the caller's argument must outlive
	// any use of the result.
	const OptionalType& Get(const OptionalType& DefaultValue) const
	{
		return bIsSet ? *GetPtr() : DefaultValue;
	}
	OptionalType* GetPtrOrNull() { return bIsSet ? GetPtr() : nullptr; }
	const OptionalType* GetPtrOrNull() const { return bIsSet ? GetPtr() : nullptr; }

	OptionalType& operator*() { return GetValue(); }
	const OptionalType& operator*() const { return GetValue(); }
	OptionalType* operator->() { return &GetValue(); }
	const OptionalType* operator->() const { return &GetValue(); }

	friend bool operator==(const TOptional& Lhs, const TOptional& Rhs)
	{
		if (Lhs.bIsSet != Rhs.bIsSet)
		{
			return false;
		}
		// Two unset optionals compare equal without calling OptionalType's operator==.
		return !Lhs.bIsSet || *Lhs.GetPtr() == *Rhs.GetPtr();
	}
	friend bool operator!=(const TOptional& Lhs, const TOptional& Rhs)
	{
		return !(Lhs == Rhs);
	}

private:
	// std::launder lets a pointer to the raw bytes refer to the object that placement new built
	// there.
	OptionalType* GetPtr() { return std::launder(reinterpret_cast<OptionalType*>(Storage)); }
	const OptionalType* GetPtr() const { return std::launder(reinterpret_cast<const OptionalType*>(Storage)); }

	alignas(OptionalType) unsigned char Storage[sizeof(OptionalType)];
	bool bIsSet = false;
};

// Unset optional usable wherever a TOptional<T> is expected.
struct FNullOpt
{
	// Converts to an unset TOptional of whatever type the context asks for, which is how NullOpt
	// fits any TOptional<T>.
	template <typename T>
	operator TOptional<T>() const
	{
		return TOptional<T>();
	}
};
inline constexpr FNullOpt NullOpt{};

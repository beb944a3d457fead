/*
 * Converts between JSON text readers and writers and the in-memory value tree. The two Deserialize
 * functions read one root value from the reader and succeed only if it is the expected kind,
 * failing without touching the output otherwise. WriteObject, WriteArray and WriteValue recurse
 * through the tree. WriteValue switches on each value's type and calls the matching writer method,
 * passing the member name when the value sits in an object and nullptr when it is an array element
 * or the root. The three writers are explicitly instantiated for TCHAR and UTF8CHAR writers at the
 * end, so those two output types can be used from other files.
 */
#include "Serialization/JsonSerializer.h"

bool FJsonSerializer::DeserializeObject(FJsonReaderCore& Reader, TSharedPtr<FJsonObject>& OutObject)
{
	TSharedPtr<FJsonValue> Root;
	if (!Reader.ReadRoot(Root))
	{
		return false;
	}
	// A root that parsed but is an array or a scalar is refused here, so callers get false rather
	// than an empty object.
	if (Root->Type != EJson::Object)
	{
		return false;
	}
	OutObject = Root->AsObject();
	return true;
}

bool FJsonSerializer::DeserializeArray(FJsonReaderCore& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray)
{
	TSharedPtr<FJsonValue> Root;
	if (!Reader.ReadRoot(Root))
	{
		return false;
	}
	if (Root->Type != EJson::Array)
	{
		return false;
	}
	// The Type check above is what makes this cast valid; moving leaves the local root's array
	// empty instead of copying every shared pointer.
	OutArray = MoveTemp(static_cast<FJsonValueArray&>(*Root).Value);
	return true;
}

template <class OutCharType>
void FJsonSerializer::WriteObject(const FJsonObject& Object, const FString* Identifier, TJsonWriterCore<OutCharType>& Writer)
{
	// A name is given only when this object is a member of an enclosing object; array elements and
	// the root start unnamed.
	if (Identifier != nullptr)
	{
		Writer.WriteObjectStart(*Identifier);
	}
	else
	{
		Writer.WriteObjectStart();
	}
	// Values live apart from the map; fetching the next one while writing this one hides the miss.
	const TPair<FString, TSharedPtr<FJsonValue>>* Pending = nullptr;
	// Each pass prefetches the current pair's value and writes the previous pair, so a value is
	// written one pass after its fetch was issued; for keys A, B, C the writes go A on pass two, B
	// on pass three, C after the loop, keeping the map's order.
	for (const auto& Pair : Object.Values)
	{
		__builtin_prefetch(Pair.Value.Get());
		if (Pending != nullptr)
		{
			WriteValue(Pending->Value, &Pending->Key, Writer);
		}
		Pending = &Pair;
	}
	// Writes the last pair held back by the loop; an empty object leaves Pending null and yields
	// only the braces.
	if (Pending != nullptr)
	{
		WriteValue(Pending->Value, &Pending->Key, Writer);
	}
	Writer.WriteObjectEnd();
}

template <class OutCharType>
void FJsonSerializer::WriteArray(const TArray<TSharedPtr<FJsonValue>>& Array, const FString* Identifier, TJsonWriterCore<OutCharType>& Writer)
{
	if (Identifier != nullptr)
	{
		Writer.WriteArrayStart(*Identifier);
	}
	else
	{
		Writer.WriteArrayStart();
	}
	const int32 Count = Array.Num();
	const TSharedPtr<FJsonValue>* Elements = Array.GetData();
	if (Count > 0)
	{
		// The loop below looks two elements ahead, so the first element is fetched here before it
		// starts.
		__builtin_prefetch(Elements[0].Get());
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// Two steps ahead the value, one step ahead (its value now loaded) the object it holds.
		if (Index + 2 < Count)
		{
			__builtin_prefetch(Elements[Index + 2].Get());
		}
		const FJsonValue* Next = Index + 1 < Count ? Elements[Index + 1].Get() : nullptr;
		if (Next != nullptr && Next->Type == EJson::Object)
		{
			__builtin_prefetch(static_cast<const FJsonValueObject*>(Next)->Value.Get());
		}
		// Elements never carry a name; a null shared pointer in the array is written as null by
		// WriteValue.
		WriteValue(Elements[Index], nullptr, Writer);
	}
	Writer.WriteArrayEnd();
}

template <class OutCharType>
void FJsonSerializer::WriteValue(const TSharedPtr<FJsonValue>& Value, const FString* Identifier, TJsonWriterCore<OutCharType>& Writer)
{
	const FJsonValue* Raw = Value.Get();
	// A null shared pointer is treated as a Null value, so it falls through to the null output at
	// the end.
	const EJson Type = Raw != nullptr ? Raw->Type : EJson::Null;
	switch (Type)
	{
	case EJson::String:
	{
		const FString& Text = static_cast<const FJsonValueString*>(Raw)->Value;
		if (Identifier != nullptr)
		{
			Writer.WriteValue(*Identifier, Text);
		}
		else
		{
			Writer.WriteValue(Text);
		}
		return;
	}
	case EJson::Number:
		// Numbers kept as their source text are written verbatim through WriteNumberText, which
		// takes the optional name itself; the flag decides which subclass the cast assumes.
		if (Raw->bNumberAsText)
		{
			Writer.WriteNumberText(Identifier, static_cast<const FJsonValueNumberString*>(Raw)->Value);
		}
		else if (Identifier != nullptr)
		{
			Writer.WriteValue(*Identifier, static_cast<const FJsonValueNumber*>(Raw)->Value);
		}
		else
		{
			Writer.WriteValue(static_cast<const FJsonValueNumber*>(Raw)->Value);
		}
		return;
	case EJson::Boolean:
	{
		const bool bValue = static_cast<const FJsonValueBoolean*>(Raw)->bValue;
		if (Identifier != nullptr)
		{
			Writer.WriteValue(*Identifier, bValue);
		}
		else
		{
			Writer.WriteValue(bValue);
		}
		return;
	}
	case EJson::Array:
		WriteArray(static_cast<const FJsonValueArray*>(Raw)->Value, Identifier, Writer);
		return;
	case EJson::Object:
	{
		const TSharedPtr<FJsonObject>& Object = static_cast<const FJsonValueObject*>(Raw)->Value;
		// An Object value whose object pointer is empty is written as null rather than as an empty
		// object.
		if (Object.IsValid())
		{
			WriteObject(*Object, Identifier, Writer);
			return;
		}
		break;
	}
	case EJson::None:
	case EJson::Null:
		break;
	}
	// Reached by None, Null, null pointers and empty object pointers.
	if (Identifier != nullptr)
	{
		Writer.WriteNull(*Identifier);
	}
	else
	{
		Writer.WriteNull();
	}
}

// Only these six instantiations exist, one set per output character type.
template void FJsonSerializer::WriteObject<TCHAR>(const FJsonObject&, const FString*, TJsonWriterCore<TCHAR>&);
template void FJsonSerializer::WriteArray<TCHAR>(const TArray<TSharedPtr<FJsonValue>>&, const FString*, TJsonWriterCore<TCHAR>&);
template void FJsonSerializer::WriteValue<TCHAR>(const TSharedPtr<FJsonValue>&, const FString*, TJsonWriterCore<TCHAR>&);
template void FJsonSerializer::WriteObject<UTF8CHAR>(const FJsonObject&, const FString*, TJsonWriterCore<UTF8CHAR>&);
template void FJsonSerializer::WriteArray<UTF8CHAR>(const TArray<TSharedPtr<FJsonValue>>&, const FString*, TJsonWriterCore<UTF8CHAR>&);
template void FJsonSerializer::WriteValue<UTF8CHAR>(const TSharedPtr<FJsonValue>&, const FString*, TJsonWriterCore<UTF8CHAR>&);

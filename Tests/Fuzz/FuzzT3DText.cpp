// The T3D toolkit's text side on arbitrary text: shortening for reading, placeholder resolution,
// macro reference completion against a small map, the import check and the pin-record field reader.

#include "FuzzSupport.h"

#include "Reading/SorvanixT3D.h"

namespace
{
	// Builds a map with one macro target under the key "forloop". It reaches
	// CompleteMacroReferences through a factory lambda rather than being built up front.
	SorvanixT3D::FMacroMap MakeMacroMap()
	{
		SorvanixT3D::FMacroMap Map;
		SorvanixT3D::FMacroTarget ForLoop;
		ForLoop.GraphClassPath = TEXT("/Script/Engine.EdGraph");
		ForLoop.GraphPath = TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:ForLoop");
		ForLoop.BlueprintClassPath = TEXT("/Script/Engine.Blueprint");
		ForLoop.BlueprintPath = TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros");
		ForLoop.GraphGuid = FGuid(1, 2, 3, 4);
		Map.Add(TEXT("forloop"), ForLoop);
		return Map;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = SorvanFuzz::ToText(Data, Size);

	// The shortened text is thrown away; this call is exercised only for crashes.
	SorvanixT3D::StripT3D(Text);

	FString Prepared = SorvanixT3D::ResolvePlaceholders(Text);
	SorvanixT3D::CompleteMacroReferences(Prepared, []() { return MakeMacroMap(); });

	int32 NumCollects = 0;
	FString Error;
	// The collector counts its own calls and hands back one fixed pin id. A text may ask for the
	// graph's pins at most once, and a refusal must carry a message.
	const bool bValid = SorvanixT3D::ValidateT3DForImport(Prepared, [&NumCollects](TSet<FString>& PinIds)
	{
		++NumCollects;
		PinIds.Add(TEXT("0123456789ABCDEF0123456789ABCDEF"));
	}, Error);
	checkf(NumCollects <= 1, TEXT("the graph's pins were collected %d times"), NumCollects);
	checkf(bValid || !Error.IsEmpty(), TEXT("a refused text without a message"));

	// The field helpers work on a copy of the raw input, not the prepared text. Reading fields may
	// leave the record as it is, and removing one must never lengthen it.
	FString Record = Text;
	SorvanixT3D::Record::ReadField(Record, TEXT("PinName="));
	SorvanixT3D::Record::ReadField(Record, TEXT("DefaultValue="));
	SorvanixT3D::Record::RemoveField(Record, TEXT("PinToolTip="));
	checkf(Record.Len() <= Text.Len(), TEXT("removing a field made the record longer"));
	return 0;
}

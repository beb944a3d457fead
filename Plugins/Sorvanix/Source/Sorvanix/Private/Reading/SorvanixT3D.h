#pragma once

#include "CoreMinimal.h"
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Misc/Guid.h"
#include "Templates/Function.h"

class UClass;
class UEdGraph;
class UEdGraphNode;

/**
 * The T3D toolkit: the text the engine's node clipboard writes and reads, shortened for the model
 * to read, and prepared, checked and re-linked when the model writes it. The text functions touch
 * no shared mutable state and may run on any thread; the functions that take graphs or load
 * assets run on the game thread.
 */
namespace SorvanixT3D
{
	/**
	 * The engine export shortened for reading: export paths, comment-bubble flags, the disabled-node
	 * comment, hidden pins, unlinked advanced pins at their default, tooltips, friendly names and the
	 * pin fields that only state a default are dropped. Separators and blanks are compacted outside
	 * quoted values only; quoted text is kept exactly as the engine wrote it. Never imported back.
	 */
	FString StripT3D(const FString& T3D);

	/**
	 * StripT3D of T3D appended to Out. Lines strip independently, so the blocks of an export stripped
	 * one after the other into one text give the text that stripping the whole export gives.
	 */
	void AppendStrippedT3D(const FString& T3D, FString& Out);

	/** Where one placeholder word stands in a text: [Begin, End). */
	struct FPlaceholderSpan
	{
		int32 Begin = 0;
		int32 End = 0;
	};

	/**
	 * The model's placeholder words: "LINK_", "GUID_", "NODEREF_" or "ID_" (upper case) and a run of
	 * letters, digits and underscores, starting at the text's start or after a character that is
	 * none of those. Quoted values are left alone ("PlayerID_Health" is a name, not a placeholder),
	 * except a Begin Object's Name="..." that is one placeholder as a whole. Stops after the first
	 * span when bFirstOnly.
	 */
	TArray<FPlaceholderSpan> FindPlaceholders(const FString& T3D, bool bFirstOnly = false);

	/**
	 * Replaces every placeholder with a fresh GUID (32 upper-case hex digits); the same word, letter
	 * case ignored, gets the same GUID within one call. A text without placeholders comes back as is.
	 */
	FString ResolvePlaceholders(const FString& T3D);

	/** The engine's standard macro libraries, in the order they are searched. */
	const TArray<FString>& GetStandardMacroLibraryPaths();

	/** What a complete macro reference names: the macro graph, its library Blueprint and its GUID. */
	struct FMacroTarget
	{
		FString GraphClassPath;
		FString GraphPath;
		FString BlueprintClassPath;
		FString BlueprintPath;
		FGuid GraphGuid;
	};

	/** Lower-cased macro graph name to its target; a later library's graph replaces an earlier one. */
	using FMacroMap = TMap<FString, FMacroTarget>;

	/**
	 * Rewrites incomplete "MacroGraphReference=(...)" properties of macro-instance nodes into complete
	 * references to the macro of that name. BuildMacroMap is called only when the text holds a
	 * macro-instance node and a reference. Returns the number of references rewritten.
	 */
	int32 CompleteMacroReferences(FString& T3D, TFunctionRef<FMacroMap()> BuildMacroMap);

	/** The same against the standard macro libraries, loaded (or found loaded) on each call. Game thread. */
	int32 CompleteMacroReferences(FString& T3D);

	/** The macro map of the standard macro libraries that load. Game thread. */
	FMacroMap BuildStandardMacroMap();

	/**
	 * Checks text prepared for import: no placeholder left, pin records with balanced parentheses, a
	 * valid PinId and a PinName, and every linked PinId defined in the text or among the PinIds that
	 * CollectGraphPinIds adds (32 upper-case hex digits; called at most once, only when the text
	 * links). On failure returns false with the first failure's message in OutError; on success
	 * OutError is left untouched.
	 */
	bool ValidateT3DForImport(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FString& OutError);

	/** The same with the target graph's pins as link targets; Graph may be null. Game thread. */
	bool ValidateT3DForImport(const FString& T3D, const UEdGraph* Graph, FString& OutError);

	/**
	 * The checks of ValidateT3DForImport without the placeholder check, for text the engine exported
	 * itself (its names may hold a run such as "ID_" that is no placeholder).
	 */
	bool ValidateT3DRecordsAndLinks(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FString& OutError);
	bool ValidateT3DRecordsAndLinks(const FString& T3D, const UEdGraph* Graph, FString& OutError);

	/**
	 * Whether the macro a macro-instance node names (its graph's name) has a pin without a name on
	 * the given side of the instance (bInput: an input of the instance).
	 */
	using FUnnamedMacroPinCheck = TFunctionRef<bool(const FString& MacroName, bool bInput)>;

	/**
	 * The checks with the engine's unnamed macro pins allowed: a pin record with an empty PinName, or
	 * none at all as the engine writes it, passes inside a macro-instance node whose macro has an
	 * unnamed pin on that side (the standard FlipFlop's execution input); everywhere else it fails.
	 */
	bool ValidateT3DForImport(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError);
	bool ValidateT3DRecordsAndLinks(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError);

	/**
	 * Adds to OutFound each PinId of Wanted (the links the text does not close itself, each with the
	 * name of a node a link says holds it) that is a link target besides the text's own; a big graph
	 * is then looked up for those few ids rather than listed whole. Adding ids that were not asked
	 * for does no harm.
	 */
	using FFindGraphPinIds = TFunctionRef<void(const TMap<FString, FString>& Wanted, TSet<FString>& OutFound)>;

	/** The checks with the link targets outside the text looked up by FindGraphPinIds (called at most once). */
	bool ValidateT3DForImport(const FString& T3D, FFindGraphPinIds FindGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError);
	bool ValidateT3DRecordsAndLinks(const FString& T3D, FFindGraphPinIds FindGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError);

	/**
	 * The pin record checks alone (parentheses, PinId, PinName), for text as the engine writes it: a
	 * copied selection names, on its pins, nodes that were not copied, and the paste leaves those
	 * links out and names them instead of refusing the nodes.
	 */
	bool ValidateT3DRecords(const FString& T3D, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError);

	/** The same with the standard macro libraries' unnamed pins allowed. Game thread. */
	bool ValidateT3DRecords(const FString& T3D, FString& OutError);

	/** Whether the standard macro of that name has an unnamed pin on the instance's given side. Game thread. */
	bool StandardMacroHasUnnamedPin(const FString& MacroName, bool bInput);

	/** A link one pin record lists: the node it names and the PinId of that node's pin. */
	struct FRecordedLink
	{
		FName NodeName;
		FGuid PinId;
	};

	/** The links one pin record lists, under the PinId of the pin that holds them. */
	struct FRecordedPinLinks
	{
		FGuid PinId;
		TArray<FRecordedLink> Links;
	};

	/** What one top-level "Begin Object" block of a clipboard text says: a node of the paste. */
	struct FNodeRecord
	{
		FString Name;
		FString ClassPath;
		/** The class the record names, when this editor has it. */
		UClass* Class = nullptr;
		/** The pin records of the node itself (not of objects nested in it) that list links. */
		TArray<FRecordedPinLinks> LinkedPins;
		/** The node's GUID and its first pin's PinId as the text gives them (invalid when absent). */
		FGuid NodeGuid;
		FGuid FirstPinId;
		/** The node's own property lines as the text writes them, in order: key ("Enum", "EnumEntries(0)") and value text. */
		TArray<TPair<FString, FString>> Properties;
		/** An object a pin record of the node names: in its type, or as its default object. */
		struct FPinObject
		{
			FString PinName;
			FString Reference;
			bool bDefault = false;
		};
		/** The objects the node's pin records name (types, value types, member parents, default objects). */
		TArray<FPinObject> PinObjects;
	};

	/**
	 * The records of the top-level blocks of a clipboard text, in order: the nodes a paste brings. Objects nested
	 * in a node (a state machine's states and graphs) belong to that node and are not listed. Pin
	 * records are read by the engine's own pin reader, so names, ids and links are read the way the
	 * import reads them. Game thread (class look-ups).
	 */
	TArray<FNodeRecord> ReadNodeRecords(const FString& T3D);

	/**
	 * After an import: names each member the text's nodes refer to that this editor does not have
	 * (an enum, macro, class or struct of a plugin or asset the project lacks) by its own name and
	 * path, with the properties and pin types of the node that named it, one warning per node and
	 * member. RecordNodes is the node each record became (null where it was left out). Game thread.
	 */
	void ReportUnresolvedReferences(const TArray<FNodeRecord>& Records, const TArray<UEdGraphNode*>& RecordNodes, TArray<FString>& OutWarnings);

	/**
	 * After an import: drops links of the imported nodes to pins that are not in their graph, and
	 * turns links to existing pins that do not link back into whole links through the graph's schema.
	 * A link the schema refuses is removed and reported in OutWarnings (and the log). Game thread.
	 */
	void PruneDanglingImportedLinks(const TSet<UEdGraphNode*>& ImportedNodes, TArray<FString>* OutWarnings = nullptr);

	/**
	 * Makes, through the graph's schema, the links the records of a paste list from an imported node
	 * to a pin of an existing node. A link the schema refuses is not made, and a link to a node that
	 * is neither in the paste nor in the graph is left out; both are reported in OutWarnings (and
	 * the log). Does nothing for a null graph. Game thread.
	 */
	void WireImportedLinks(UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes, const TArray<FNodeRecord>& Records,
		TArray<FString>* OutWarnings = nullptr);

	/**
	 * The imported node each record became, in record order (null where the paste left it out),
	 * found by the GUID and PinIds the text gave it, then by name, then by class in order: the import
	 * renames a node whose name is taken. Call it before RenewImportedIdentities. Game thread.
	 */
	TArray<UEdGraphNode*> MatchRecordsToImported(const TSet<UEdGraphNode*>& ImportedNodes, const TArray<FNodeRecord>& Records);

	/**
	 * Keeps a paste to itself and to the schema, as the editor's paste does: a link of an imported
	 * node to a node outside the import is taken off the imported pin (a paste changes no node that
	 * was there before), and every link among the imported nodes is judged as if drawn by hand in
	 * the graph: one the schema refuses, or that a pin taking one link already has, is taken off;
	 * one the schema makes through a conversion node gets that node, added to OutConversionNodes.
	 * Each link taken off or converted is named in OutWarnings. Linear in the imported links. Game thread.
	 */
	void EnforceSchemaOnImportedLinks(UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes, TSet<UEdGraphNode*>& OutConversionNodes, TArray<FString>* OutWarnings);

	/**
	 * The copy of its nodes each record belongs to, in record order, as the paste cuts the text: a
	 * node block that names a node its copy already holds (one selection copied twice into one text)
	 * begins another copy, and each copy links only among its own nodes. OutRepeated, when given,
	 * gets each name the text gives more than once.
	 */
	TArray<int32> AssignRecordsToCopies(const TArray<FNodeRecord>& Records, TArray<FString>* OutRepeated = nullptr);

	/**
	 * Names each link the text lists from an imported node to a node the paste does not hold: a
	 * node of the text that was left out, a node of another copy, or a node outside the text. RecordNodes is what
	 * MatchRecordsToImported gave; call it before RenewImportedIdentities. Game thread.
	 */
	void ReportLinksLeftOutOfImport(const TArray<FNodeRecord>& Records, const TArray<UEdGraphNode*>& RecordNodes, TArray<FString>* OutWarnings);

	/**
	 * Gives the imported nodes an identity of their own, as the editor's paste does: a node whose
	 * NodeGuid is missing or already used by another node of the Blueprint (any of its graphs) gets
	 * a new GUID, and a pin whose PinId another pin of the Blueprint already uses gets a new PinId.
	 * Links are pointers by now, so the links among the imported nodes (and to existing nodes) keep
	 * working. Call it after the text's links were wired, which find imported pins by the PinIds the
	 * text gave. Game thread.
	 */
	void RenewImportedIdentities(const UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes);

	/** Field reading of one pin record, shared by the toolkit's parts. */
	namespace Record
	{
		/**
		 * The value of the field Key (as "DefaultValue=") found after a comma, else after "(", outside
		 * quoted values: the text inside its quotes, or a bare value up to the next separator at its
		 * own parenthesis level. Empty when the field is absent or its quote never closes.
		 */
		FString ReadField(const FString& PinRecord, const TCHAR* Key);

		/** Takes the field Key out of the record with the comma that joins it to its neighbours. */
		void RemoveField(FString& PinRecord, const TCHAR* Key);

		/**
		 * Takes out, one step after the other, the fields that only repeat a default (tooltips,
		 * friendly names, a default equal to the generated one, false flags, empty types) and tidies
		 * the commas and blanks left behind. StripT3D does the same in one pass where it can prove
		 * the result equal and falls back to this otherwise.
		 */
		void CompactPinRecord(FString& PinRecord);
	}
}

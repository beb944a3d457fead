/*
 * Lets the model load extended tools on demand. HandleDiscoverTools takes a category or a single
 * tool name, records each name that has a definition in DiscoveredToolNames, and answers with the
 * tools' descriptions. ComposeToolsArray then builds ActiveTools from CoreTools plus those
 * definitions. Names are also taken from earlier discover_tools calls in the message history, so a
 * resumed conversation regains the single tools it loaded before.
 */
#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixToolErrors.h"

namespace
{
	struct FToolCategory
	{
		const TCHAR* Name;
		TArray<const TCHAR*> Members;
	};

	/** The categories discover_tools loads at once; a member without a definition is reported as not yet available. */
	const TArray<FToolCategory>& ToolCategories()
	{
		// Built once, on the first call; the order of Members is the order of loaded_tools and
		// tools in the reply.
		static const TArray<FToolCategory> Categories = {
			{TEXT("blueprint_tools"), {TEXT("manage_blueprint"), TEXT("manage_components"), TEXT("manage_state_machine"), TEXT("layout_graph")}},
			{TEXT("project_tools"), {TEXT("get_references"), TEXT("create_asset"), TEXT("manage_asset"), TEXT("manage_animation")}},
			{TEXT("discovery_tools"), {TEXT("search_nodes"), TEXT("inspect_class")}},
			{TEXT("material_tools"), {TEXT("read_material"), TEXT("create_material_expression"), TEXT("edit_material"),
				TEXT("compile_material"), TEXT("create_material_instance"), TEXT("set_material_instance_parameter"), TEXT("manage_material")}},
			{TEXT("widget_tools"), {TEXT("read_widget"), TEXT("edit_widget")}},
		};
		return Categories;
	}

	// Matches without regard to case, so "Blueprint_Tools" finds blueprint_tools. Any other name
	// gives null, and HandleDiscoverTools then tries it as a single tool name.
	const FToolCategory* FindCategory(const FString& Name)
	{
		for (const FToolCategory& Category : ToolCategories())
		{
			if (Name.Equals(Category.Name, ESearchCase::IgnoreCase))
			{
				return &Category;
			}
		}
		return nullptr;
	}

	// Gives null when the value is null or not a JSON object, so callers can walk untyped message
	// and schema values without checking each step.
	TSharedPtr<FJsonObject> AsObject(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value.IsValid() && Value->TryGetObject(Object) && Object ? *Object : nullptr;
	}

	// Object must be non-null. Gives false when the field is missing or is not a string; the match
	// ignores case, so "Assistant" counts.
	bool TextFieldEquals(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, const TCHAR* Expected)
	{
		FString Text;
		return Object->TryGetStringField(Key, Text) && Text.Equals(Expected, ESearchCase::IgnoreCase);
	}

	FString DescriptionOf(const TSharedPtr<FJsonValue>& Definition)
	{
		FString Description;
		if (const TSharedPtr<FJsonObject> Object = AsObject(Definition))
		{
			Object->TryGetStringField(TEXT("description"), Description);
		}
		return Description;
	}

	/** The "action" enum of a batch tool's operation items, joined by ", "; empty when there is none. */
	FString AvailableActions(const TSharedPtr<FJsonValue>& Definition)
	{
		// Each step goes down one object field, and any missing step gives an empty result. For an
		// operations item schema whose action.enum is ["add","remove"], the result is "add,
		// remove".
		TSharedPtr<FJsonObject> Node = AsObject(Definition);
		const TCHAR* const Path[] = {TEXT("input_schema"), TEXT("properties"), TEXT("operations"), TEXT("items"),
			TEXT("properties"), TEXT("action")};
		for (const TCHAR* Key : Path)
		{
			const TSharedPtr<FJsonObject>* Next = nullptr;
			if (!Node.IsValid() || !Node->TryGetObjectField(Key, Next) || Next == nullptr)
			{
				return FString();
			}
			Node = *Next;
		}
		const TArray<TSharedPtr<FJsonValue>>* Words = nullptr;
		if (!Node.IsValid() || !Node->TryGetArrayField(TEXT("enum"), Words) || Words == nullptr)
		{
			return FString();
		}
		TArray<FString> Actions;
		for (const TSharedPtr<FJsonValue>& Word : *Words)
		{
			FString Text;
			if (Word.IsValid() && Word->TryGetString(Text))
			{
				Actions.Add(Text);
			}
		}
		return FString::Join(Actions, TEXT(", "));
	}

	/** Adds Name unless present: a name keeps the spelling it was first added with. */
	void AddOnce(TSet<FString>& Names, const FString& Name)
	{
		// TSet compares FString without regard to case, and Add stores a new element over an equal
		// one. Adding "Manage_Blueprint" after "manage_blueprint" would therefore replace the
		// stored spelling; checking first keeps the original.
		if (!Names.Contains(Name))
		{
			Names.Add(Name);
		}
	}

	FString UnknownExtendedToolError(const FString& Name)
	{
		return SorvanixToolErrors::Make(TEXT("UNKNOWN_EXTENDED_TOOL"), TEXT("Unknown extended tool: ") + Name,
			{TEXT("Available tools: manage_blueprint, manage_components, manage_state_machine, layout_graph, get_references, create_asset, manage_asset, manage_animation, search_nodes, inspect_class. Categories: blueprint_tools, project_tools, discovery_tools")});
	}
}

FString FSorvanixAgent::HandleDiscoverTools(const FJsonObject& Args)
{
	FString Name;
	Args.TryGetStringField(TEXT("tool_name"), Name);

	if (const FToolCategory* Category = FindCategory(Name))
	{
		TArray<TSharedPtr<FJsonValue>> Loaded;
		TArray<TSharedPtr<FJsonValue>> Missing;
		TArray<TSharedPtr<FJsonValue>> Tools;
		for (const TCHAR* Member : Category->Members)
		{
			const TSharedPtr<FJsonValue>* Definition = ExtendedTools.Find(Member);
			// A listed member without a definition is reported under not_yet_available. It does
			// not fail the call, and the reply still says success.
			if (Definition == nullptr)
			{
				Missing.Add(MakeShared<FJsonValueString>(Member));
				continue;
			}
			// Recorded here so that the next ComposeToolsArray adds this definition to
			// ActiveTools.
			AddOnce(DiscoveredToolNames, Member);
			Loaded.Add(MakeShared<FJsonValueString>(Member));
			TSharedPtr<FJsonObject> Tool = MakeShared<FJsonObject>();
			Tool->SetStringField(TEXT("name"), Member);
			Tool->SetStringField(TEXT("description"), DescriptionOf(*Definition));
			Tools.Add(MakeShared<FJsonValueObject>(Tool));
		}
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetBoolField(TEXT("success"), true);
		Result->SetStringField(TEXT("category"), Name);
		Result->SetStringField(TEXT("status"), TEXT("loaded"));
		// Counted before Loaded is moved into the result, because the log line below still needs
		// the number.
		const int32 NumLoaded = Loaded.Num();
		Result->SetArrayField(TEXT("loaded_tools"), MoveTemp(Loaded));
		if (!Missing.IsEmpty())
		{
			Result->SetArrayField(TEXT("not_yet_available"), MoveTemp(Missing));
		}
		Result->SetArrayField(TEXT("tools"), MoveTemp(Tools));
		Result->SetStringField(TEXT("note"), TEXT("These tools are now available. You can use them in your next response."));
		UE_LOG(LogSorvanixAgent, Log, TEXT("Discovered category '%s': loaded %d tools"), *Name, NumLoaded);
		return JsonToString(Result);
	}

	const TSharedPtr<FJsonValue>* Definition = ExtendedTools.Find(Name);
	if (Definition == nullptr)
	{
		return UnknownExtendedToolError(Name);
	}
	AddOnce(DiscoveredToolNames, Name);
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetBoolField(TEXT("success"), true);
	Result->SetStringField(TEXT("tool_name"), Name);
	Result->SetStringField(TEXT("status"), TEXT("loaded"));
	Result->SetStringField(TEXT("description"), DescriptionOf(*Definition));
	// Only batch tools with an operations.items.action enum get available_actions; other tools
	// leave the field out.
	const FString Actions = AvailableActions(*Definition);
	if (!Actions.IsEmpty())
	{
		Result->SetStringField(TEXT("available_actions"), Actions);
	}
	Result->SetStringField(TEXT("note"), TEXT("This tool is now available. You can use it in your next response."));
	UE_LOG(LogSorvanixAgent, Log, TEXT("Discovered tool: %s"), *Name);
	return JsonToString(Result);
}

// Replays the history: every tool_use block named discover_tools in an assistant message
// contributes its input.tool_name, when KnownToolNames holds that name. A category name counts
// only if KnownToolNames holds it too. Messages and blocks of any other shape are skipped.
TSet<FString> FSorvanixAgent::ExtractDiscoveredToolNames(const TArray<TSharedPtr<FJsonValue>>& Messages,
	const TSet<FString>& KnownToolNames)
{
	TSet<FString> Found;
	for (const TSharedPtr<FJsonValue>& Message : Messages)
	{
		const TSharedPtr<FJsonObject> Object = AsObject(Message);
		const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
		if (!Object.IsValid() || !TextFieldEquals(Object, TEXT("role"), TEXT("assistant")) ||
			!Object->TryGetArrayField(TEXT("content"), Blocks) || Blocks == nullptr)
		{
			continue;
		}
		for (const TSharedPtr<FJsonValue>& BlockValue : *Blocks)
		{
			const TSharedPtr<FJsonObject> Block = AsObject(BlockValue);
			if (!Block.IsValid() || !TextFieldEquals(Block, TEXT("type"), TEXT("tool_use")) ||
				!TextFieldEquals(Block, TEXT("name"), TEXT("discover_tools")))
			{
				continue;
			}
			const TSharedPtr<FJsonObject>* Input = nullptr;
			FString ToolName;
			if (Block->TryGetObjectField(TEXT("input"), Input) && Input && Input->IsValid() &&
				(*Input)->TryGetStringField(TEXT("tool_name"), ToolName) && KnownToolNames.Contains(ToolName))
			{
				AddOnce(Found, ToolName);
			}
		}
	}
	return Found;
}

// KnownToolNames is every key of ExtendedTools, so only names that have a definition are taken
// from the history.
TSet<FString> FSorvanixAgent::ExtractDiscoveredToolNames(const TArray<TSharedPtr<FJsonValue>>& Messages) const
{
	TSet<FString> Known;
	Known.Reserve(ExtendedTools.Num());
	for (const auto& Entry : ExtendedTools)
	{
		Known.Add(Entry.Key);
	}
	return ExtractDiscoveredToolNames(Messages, Known);
}

// Rebuilt from scratch on each call: CoreTools first, then, in the set's order, the definitions of
// names found in Messages and in DiscoveredToolNames. Tools loaded earlier by this agent and those
// of a resumed history both stay active. Names without a definition are skipped.
void FSorvanixAgent::ComposeToolsArray(const TArray<TSharedPtr<FJsonValue>>& Messages)
{
	ActiveTools = CoreTools;
	TSet<FString> Discovered = ExtractDiscoveredToolNames(Messages);
	for (const FString& Name : DiscoveredToolNames)
	{
		AddOnce(Discovered, Name);
	}
	for (const FString& Name : Discovered)
	{
		if (const TSharedPtr<FJsonValue>* Definition = ExtendedTools.Find(Name))
		{
			ActiveTools.Add(*Definition);
		}
	}

	// The definitions are shared with CoreTools and ExtendedTools: the marker moves on the stored objects.
	if (!ActiveTools.IsEmpty())
	{
		// Every marker is removed first because the objects are shared; otherwise the tool that
		// was last on an earlier call would keep its marker as well.
		for (const TSharedPtr<FJsonValue>& Tool : ActiveTools)
		{
			if (const TSharedPtr<FJsonObject> Object = AsObject(Tool))
			{
				Object->RemoveField(TEXT("cache_control"));
			}
		}
		// Only the last tool carries cache_control, which marks the end of the tool list as the
		// cache breakpoint.
		if (const TSharedPtr<FJsonObject> Last = AsObject(ActiveTools.Last()))
		{
			TSharedPtr<FJsonObject> Marker = MakeShared<FJsonObject>();
			Marker->SetStringField(TEXT("type"), TEXT("ephemeral"));
			Last->SetObjectField(TEXT("cache_control"), Marker);
		}
	}
	if (!Discovered.IsEmpty())
	{
		// Discovered.Num() counts names, including any without a definition, so it can be larger
		// than the number of tools actually added.
		UE_LOG(LogSorvanixAgent, Log, TEXT("Active tools: %d core + %d discovered"), CoreTools.Num(), Discovered.Num());
	}
}

/*
 * Maps a tool call from the model onto a local handler and the request body that handler reads. A
 * function-local static table holds one row per tool, or per tool and mode. SelectRoute picks a
 * row by tool name and, for tools with modes, by the "mode" argument. BuildBody copies only that
 * row's keys out of the arguments, coercing each to its declared type. GetRoutedToolNames lists
 * the tools. SelectRoute and GetRoutedToolNames both rely on a tool's rows sitting next to each
 * other in the table, with the empty-mode row after the named modes.
 */
#include "Agent/SorvanixToolRequests.h"

#include "Dom/JsonValue.h"

namespace SorvanixToolRequests
{
	namespace
	{
		// Short aliases so that each table row fits on a line; they are visible only inside this
		// anonymous namespace.
		constexpr EKeyType String = EKeyType::String;
		constexpr EKeyType Number = EKeyType::Number;
		constexpr EKeyType Boolean = EKeyType::Boolean;
		constexpr EKeyType Array = EKeyType::Array;
		constexpr EKeyType Object = EKeyType::Object;
		constexpr EKeyRule Always = EKeyRule::Always;
		constexpr EKeyRule IfGiven = EKeyRule::IfGiven;

		/** The routed tools, each with the handler that serves it. */
		const TArray<FToolRoute>& Routes()
		{
			// The table is built on the first call and never changed afterwards, so pointers into
			// it stay valid. Keep a tool's rows together and put its empty-mode row after its
			// named modes, because SelectRoute stops at the first row that matches. A null Mode
			// marks a tool without modes, which matches whatever "mode" says. "strip" is
			// FixedTrue, so the model cannot turn it off.
			static const TArray<FToolRoute> Table = {
				{TEXT("read_blueprint"), TEXT("t3d"), TEXT("/api/v1/export_t3d"), &FSorvanixModule::HandleExportT3D,
					{{TEXT("blueprint"), String, Always}, {TEXT("graph"), String, Always},
						{TEXT("strip"), Boolean, EKeyRule::FixedTrue}, {TEXT("nodes"), Array, IfGiven},
						{TEXT("include_linked"), Boolean, IfGiven}, {TEXT("offset"), Number, IfGiven},
						// Always: without a limit the handler exports the whole graph, while 0 asks for its default page.
						{TEXT("limit"), Number, Always}}},
				{TEXT("read_blueprint"), TEXT("overview"), TEXT(""), &FSorvanixModule::HandleBlueprintOverview,
					{{TEXT("blueprint"), String, Always}}},
				{TEXT("read_blueprint"), TEXT(""), TEXT("/api/v1/describe_graph"), &FSorvanixModule::HandleDescribeGraph,
					{{TEXT("blueprint"), String, Always}, {TEXT("graph"), String, Always}}},
				{TEXT("read_material"), TEXT("overview"), TEXT("/api/v1/material_overview"), &FSorvanixModule::HandleMaterialOverview,
					{{TEXT("material"), String, Always}}},
				{TEXT("read_material"), TEXT(""), TEXT("/api/v1/describe_material"), &FSorvanixModule::HandleDescribeMaterial,
					{{TEXT("material"), String, Always}}},
				{TEXT("read_widget"), TEXT("overview"), TEXT("/api/v1/widget_overview"), &FSorvanixModule::HandleWidgetOverview,
					{{TEXT("widget"), String, Always}}},
				{TEXT("read_widget"), TEXT(""), TEXT("/api/v1/describe_widget"), &FSorvanixModule::HandleDescribeWidget,
					{{TEXT("widget"), String, Always}}},
				{TEXT("edit_widget"), nullptr, TEXT("/api/v1/edit_widget"), &FSorvanixModule::HandleEditWidget,
					{{TEXT("widget"), String, Always}, {TEXT("operations"), Array, IfGiven}, {TEXT("include_tree"), Boolean, IfGiven}}},
				{TEXT("compile_material"), nullptr, TEXT("/api/v1/compile_material"), &FSorvanixModule::HandleCompileMaterial,
					{{TEXT("material"), String, Always}}},
				{TEXT("create_material_expression"), nullptr, TEXT("/api/v1/create_material_expression"), &FSorvanixModule::HandleCreateMaterialExpression,
					{{TEXT("material"), String, Always}, {TEXT("node"), String, Always}, {TEXT("pos_x"), Number, IfGiven},
						{TEXT("pos_y"), Number, IfGiven}, {TEXT("parameter_name"), String, IfGiven}}},
				{TEXT("edit_material"), nullptr, TEXT("/api/v1/edit_material"), &FSorvanixModule::HandleEditMaterial,
					{{TEXT("material"), String, Always}, {TEXT("operations"), Array, IfGiven},
						{TEXT("atomic"), Boolean, IfGiven}}},
				{TEXT("create_material_instance"), nullptr, TEXT("/api/v1/create_material_instance"), &FSorvanixModule::HandleCreateMaterialInstance,
					{{TEXT("name"), String, Always}, {TEXT("path"), String, Always}, {TEXT("parent"), String, Always}}},
				{TEXT("set_material_instance_parameter"), nullptr, TEXT("/api/v1/set_material_instance_parameter"), &FSorvanixModule::HandleSetMaterialInstanceParameter,
					{{TEXT("instance"), String, Always}, {TEXT("parameters"), Array, IfGiven}}},
				{TEXT("manage_material"), nullptr, TEXT("/api/v1/manage_material"), &FSorvanixModule::HandleManageMaterial,
					{{TEXT("material"), String, Always}, {TEXT("blend_mode"), String, IfGiven},
						{TEXT("shading_model"), String, IfGiven}, {TEXT("domain"), String, IfGiven},
						{TEXT("two_sided"), Boolean, IfGiven}}},
				{TEXT("write_blueprint"), nullptr, TEXT("/api/v1/inject_t3d"), &FSorvanixModule::HandleInjectT3D,
					{{TEXT("blueprint"), String, Always}, {TEXT("graph"), String, Always}, {TEXT("t3d"), String, Always}}},
				{TEXT("compile_blueprint"), nullptr, TEXT("/api/v1/compile"), &FSorvanixModule::HandleCompile,
					{{TEXT("blueprint"), String, Always}}},
				{TEXT("edit_blueprint"), nullptr, TEXT("/api/v1/edit_graph"), &FSorvanixModule::HandleEditGraph,
					{{TEXT("blueprint"), String, Always}, {TEXT("graph"), String, Always},
						{TEXT("operations"), Array, Always}, {TEXT("atomic"), Boolean, IfGiven}}},
				{TEXT("manage_blueprint"), nullptr, TEXT("/api/v1/manage_blueprint"), &FSorvanixModule::HandleManageBlueprint,
					{{TEXT("blueprint"), String, Always}, {TEXT("operations"), Array, Always}}},
				{TEXT("manage_state_machine"), nullptr, TEXT("/api/v1/manage_state_machine"), &FSorvanixModule::HandleManageStateMachine,
					{{TEXT("blueprint"), String, Always}, {TEXT("operations"), Array, Always},
						{TEXT("state_machine"), String, IfGiven}}},
				{TEXT("manage_animation"), nullptr, TEXT("/api/v1/manage_animation"), &FSorvanixModule::HandleManageAnimation,
					{{TEXT("asset"), String, Always}, {TEXT("operations"), Array, Always}}},
				{TEXT("layout_graph"), nullptr, TEXT("/api/v1/layout_graph"), &FSorvanixModule::HandleLayoutGraph,
					{{TEXT("blueprint"), String, Always}, {TEXT("graph"), String, IfGiven}, {TEXT("nodes"), Array, IfGiven}}},
				{TEXT("manage_components"), nullptr, TEXT("/api/v1/manage_components"), &FSorvanixModule::HandleManageComponents,
					{{TEXT("blueprint"), String, Always}, {TEXT("operations"), Array, Always}}},
				{TEXT("search_assets"), nullptr, TEXT("/api/v1/search_assets"), &FSorvanixModule::HandleSearchAssets,
					{{TEXT("query"), String, IfGiven}, {TEXT("class_filter"), String, IfGiven},
						{TEXT("path"), String, IfGiven}, {TEXT("parent_class"), String, IfGiven},
						{TEXT("limit"), Number, IfGiven}}},
				{TEXT("get_references"), nullptr, TEXT("/api/v1/get_references"), &FSorvanixModule::HandleGetReferences,
					{{TEXT("asset_path"), String, Always}, {TEXT("direction"), String, IfGiven},
						{TEXT("recursive"), Boolean, IfGiven}, {TEXT("filter_engine"), Boolean, IfGiven},
						{TEXT("limit"), Number, IfGiven}}},
				{TEXT("inspect_class"), nullptr, TEXT("/api/v1/inspect_class"), &FSorvanixModule::HandleInspectClass,
					{{TEXT("class_name"), String, Always}, {TEXT("filter"), String, IfGiven},
						{TEXT("include_inherited"), Boolean, IfGiven}, {TEXT("category"), String, IfGiven},
						{TEXT("query"), String, IfGiven}, {TEXT("limit"), Number, IfGiven}}},
				{TEXT("read_source"), nullptr, TEXT("/api/v1/read_source"), &FSorvanixModule::HandleReadSource,
					{{TEXT("mode"), String, IfGiven}, {TEXT("file"), String, IfGiven}, {TEXT("pattern"), String, IfGiven},
						{TEXT("scope"), String, IfGiven}, {TEXT("query"), String, IfGiven},
						{TEXT("offset"), Number, IfGiven}, {TEXT("limit"), Number, IfGiven}}},
				{TEXT("read_logs"), nullptr, TEXT("/api/v1/read_logs"), &FSorvanixModule::HandleReadLogs,
					{{TEXT("pattern"), String, IfGiven}, {TEXT("level"), String, IfGiven},
						{TEXT("category"), String, IfGiven}, {TEXT("lines"), Number, IfGiven},
						{TEXT("tail"), Boolean, IfGiven}}},
				{TEXT("create_asset"), nullptr, TEXT("/api/v1/create_asset"), &FSorvanixModule::HandleCreateAsset,
					{{TEXT("asset_type"), String, Always}, {TEXT("name"), String, Always}, {TEXT("path"), String, Always},
						{TEXT("parent_class"), String, IfGiven}, {TEXT("blueprint_type"), String, IfGiven},
						{TEXT("root_widget"), String, IfGiven}, {TEXT("fields"), Array, IfGiven},
						{TEXT("entries"), Array, IfGiven}, {TEXT("is_bitflags"), Boolean, IfGiven},
						{TEXT("skeleton"), String, IfGiven}, {TEXT("template"), Boolean, IfGiven}}},
				{TEXT("manage_asset"), nullptr, TEXT("/api/v1/manage_asset"), &FSorvanixModule::HandleManageAsset,
					{{TEXT("action"), String, Always}, {TEXT("asset_path"), String, Always},
						{TEXT("new_name"), String, IfGiven}, {TEXT("new_path"), String, IfGiven}}},
				{TEXT("search_nodes"), nullptr, TEXT("/api/v1/search_nodes"), &FSorvanixModule::HandleSearchNodes,
					{{TEXT("query"), String, Always}, {TEXT("blueprint"), String, IfGiven}, {TEXT("graph"), String, IfGiven},
						{TEXT("category"), String, IfGiven}, {TEXT("class"), String, IfGiven},
						{TEXT("include_pins"), Boolean, IfGiven}, {TEXT("limit"), Number, IfGiven}}},
				{TEXT("insert_node"), nullptr, TEXT("/api/v1/insert_node"), &FSorvanixModule::HandleInsertNode,
					{{TEXT("blueprint"), String, Always}, {TEXT("node"), String, Always}, {TEXT("graph"), String, IfGiven},
						{TEXT("class"), String, IfGiven}, {TEXT("connect_from"), Object, IfGiven},
						{TEXT("connect_to"), Object, IfGiven}}},
			};
			// SelectRoute hands out pointers into this static array, which lives for the rest of
			// the program.
			return Table;
		}

		/** The mode a read tool runs in when the arguments name none. */
		const TCHAR* DefaultMode(const FString& Tool)
		{
			// Example: read_widget without "mode" becomes "tree", and read_material without one
			// becomes "describe". No row names either mode, so both calls reach their tool's
			// empty-mode row (HandleDescribeWidget and HandleDescribeMaterial).
			return Tool.Equals(TEXT("read_widget"), ESearchCase::IgnoreCase) ? TEXT("tree") : TEXT("describe");
		}

		FString ReadMode(const FString& Tool, const TSharedPtr<FJsonObject>& Args)
		{
			FString Mode;
			// A "mode" key that is present suppresses the default even when it is not a string. In
			// that case TryGetStringField fails, the empty Mode is returned, and the call can only
			// reach the empty-mode row.
			if (Args.IsValid() && Args->HasField(TEXT("mode")))
			{
				Args->TryGetStringField(TEXT("mode"), Mode);
				return Mode;
			}
			return DefaultMode(Tool);
		}

		/** The argument read as the key's type; a value of another kind reads as the type's empty value. */
		TSharedPtr<FJsonValue> ReadValue(const TSharedPtr<FJsonValue>& Given, EKeyType Type)
		{
			// Each case starts from the type's empty value (empty string, 0, false, empty array,
			// empty object). It keeps that value when Given is null, which is how an absent Always
			// key arrives, or when the value is of a kind the TryGet call refuses.
			switch (Type)
			{
			case EKeyType::String:
			{
				FString Text;
				if (Given.IsValid())
				{
					Given->TryGetString(Text);
				}
				return MakeShared<FJsonValueString>(Text);
			}
			case EKeyType::Number:
			{
				double Number = 0.0;
				if (Given.IsValid())
				{
					Given->TryGetNumber(Number);
				}
				return MakeShared<FJsonValueNumber>(Number);
			}
			case EKeyType::Boolean:
			{
				bool bValue = false;
				if (Given.IsValid())
				{
					Given->TryGetBool(bValue);
				}
				return MakeShared<FJsonValueBoolean>(bValue);
			}
			case EKeyType::Array:
			{
				const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
				return MakeShared<FJsonValueArray>(Given.IsValid() && Given->TryGetArray(Elements) && Elements
					? *Elements : TArray<TSharedPtr<FJsonValue>>());
			}
			case EKeyType::Object:
			// Object and any other type share this branch. A valid value that holds a null object
			// pointer also yields a fresh empty object.
			default:
			{
				const TSharedPtr<FJsonObject>* Object = nullptr;
				return MakeShared<FJsonValueObject>(Given.IsValid() && Given->TryGetObject(Object) && Object && Object->IsValid()
					? *Object : MakeShared<FJsonObject>());
			}
			}
		}
	}

	// A linear scan that compares names ignoring case. For example, "READ_BLUEPRINT" with mode
	// "T3D" reaches the t3d row. The mode is read only once a moded row is found, so tools without
	// modes never look at "mode".
	const FToolRoute* SelectRoute(const FString& Name, const TSharedPtr<FJsonObject>& Args)
	{
		const TArray<FToolRoute>& Table = Routes();
		for (int32 Index = 0; Index < Table.Num(); ++Index)
		{
			const FToolRoute& First = Table[Index];
			if (!Name.Equals(First.Tool, ESearchCase::IgnoreCase))
			{
				continue;
			}
			if (First.Mode == nullptr)
			{
				return &First;
			}
			// The tool's rows are adjacent, the catch-all row (empty mode) last.
			const FString Mode = ReadMode(Name, Args);
			for (int32 Row = Index; Row < Table.Num() && Name.Equals(Table[Row].Tool, ESearchCase::IgnoreCase); ++Row)
			{
				// An empty Mode string marks the catch-all row. It matches any mode, so it must
				// come after the tool's named rows or it would hide them.
				if (*Table[Row].Mode == 0 || Mode.Equals(Table[Row].Mode, ESearchCase::IgnoreCase))
				{
					return &Table[Row];
				}
			}
			// The scan ends at the tool's first group of rows: a later row of the same tool that
			// is not next to them would never be reached.
			return nullptr;
		}
		return nullptr;
	}

	// Unknown argument keys are dropped, and the body's keys follow the row's order. Example:
	// read_blueprint in mode t3d with {"blueprint":"BP","strip":false,"extra":1} gives
	// {"blueprint":"BP","graph":"","strip":true,"limit":0}. Here graph and limit are Always keys
	// filled with empty values, and nodes, include_linked and offset are left out.
	TSharedPtr<FJsonObject> BuildBody(const FToolRoute& Route, const FJsonObject& Args)
	{
		TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		for (const FBodyKey& Key : Route.Keys)
		{
			if (Key.Rule == EKeyRule::FixedTrue)
			{
				Body->SetBoolField(Key.Key, true);
				continue;
			}
			// Given is null for an absent key. An IfGiven key that is present with a value of
			// another kind is still written, as the type's empty value.
			const TSharedPtr<FJsonValue> Given = Args.TryGetField(Key.Key);
			if (Key.Rule == EKeyRule::Always || Args.HasField(Key.Key))
			{
				Body->SetField(Key.Key, ReadValue(Given, Key.Type));
			}
		}
		return Body;
	}

	// Duplicates are caught only against the previous row. The three adjacent read_blueprint rows
	// give one name, but rows of one tool that were split apart would list that tool twice.
	TArray<FString> GetRoutedToolNames()
	{
		TArray<FString> Names;
		for (const FToolRoute& Route : Routes())
		{
			if (Names.IsEmpty() || !Names.Last().Equals(Route.Tool, ESearchCase::IgnoreCase))
			{
				Names.Add(Route.Tool);
			}
		}
		return Names;
	}
}

// Tables for the Blueprint graph, Blueprint structure, component, material, widget and animation
// validators: arguments in, the ordered (field, message) pairs out.

#include "ValidationTestHelpers.h"

using namespace SorvanixValidationTest;

namespace
{
	// Shared by the graph tools whose blueprint name must be present and non-empty.
	// manage_blueprint, manage_components and manage_state_machine report a missing blueprint with
	// the shorter "'blueprint' is required", so the two texts cannot stand in for each other in
	// expected rows.
	const char* const BlueprintRequired = "'blueprint' is required and must be non-empty";
}

// Key names match ignoring case ("Blueprint", "ACTION", "Node"), and so do mode and action values.
// For read_blueprint, a blank " " or the number 42 counts as a name but an object does not. A null
// or empty mode is refused, and a limit of 2.5 passes while -1 or "x" fails. For insert_node,
// empty node and pin strings or a null connect_from insert unwired. A wire spec that is not an
// object is refused. A pin given without its node is reported under the spec's own field, not
// under .pin.
TEST(ValidationBlueprintGraphTools, Table)
{
	// Each row holds the tool name, its arguments as JSON text, and every expected (field,
	// message) pair in order; an empty list means the call validates. In edit_blueprint, a
	// missing, null or object operations value gives "array is required", and only [] gives "must
	// not be empty". Each non-object element is reported at its own index, and a missing action
	// and an empty one get different messages. Each operation is checked on its own, so the valid
	// delete_node at index 1 adds nothing between the errors of 0 and 2. layout_graph accepts an
	// empty nodes array but flags "", {}, null and [] entries by index.
	RunToolCases({
		{"read_blueprint", "{}", {{"blueprint", BlueprintRequired}}},
		{"read_blueprint", R"({"Blueprint":"/Game/BP_Test"})", {}},
		{"read_blueprint", R"({"blueprint":" ","mode":"DeScRiBe","offset":0,"limit":2.5})", {}},
		{"read_blueprint", R"({"blueprint":"B","mode":""})", {{"mode", "'mode' must be 'describe', 't3d', or 'overview'"}}},
		{"read_blueprint", R"({"blueprint":"B","mode":null,"offset":-1,"limit":"x"})",
			{{"mode", "'mode' must be 'describe', 't3d', or 'overview'"},
			 {"offset", "'offset' must be a non-negative integer"},
			 {"limit", "'limit' must be a non-negative integer (0 = use default)"}}},
		{"read_blueprint", R"({"blueprint":"B","limit":-1})", {{"limit", "'limit' must be a non-negative integer (0 = use default)"}}},
		{"read_blueprint", R"({"blueprint":{}})", {{"blueprint", BlueprintRequired}}},
		{"read_blueprint", R"({"blueprint":42})", {}},
		{"write_blueprint", "{}", {{"blueprint", BlueprintRequired}, {"t3d", "'t3d' is required and must be non-empty"}}},
		{"write_blueprint", R"({"blueprint":"B"})", {{"t3d", "'t3d' is required and must be non-empty"}}},
		{"compile_blueprint", R"({"blueprint":""})", {{"blueprint", BlueprintRequired}}},

		// edit_blueprint: operation-array rule, variant 1.
		{"edit_blueprint", R"({"blueprint":"B"})", {{"operations", "'operations' array is required"}}},
		{"edit_blueprint", R"({"operations":null})", {{"blueprint", BlueprintRequired}, {"operations", "'operations' array is required"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":{}})", {{"operations", "'operations' array is required"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[]})", {{"operations", "'operations' array must not be empty"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":["connect",3,null]})",
			{{"operations[0]", "operation must be a JSON object"}, {"operations[1]", "operation must be a JSON object"},
			 {"operations[2]", "operation must be a JSON object"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"source_node":"A"}]})",
			{{"operations[0].action", "'action' is required"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"action":"","node":"N"}]})",
			{{"operations[0].action", "Unknown action ''. Must be one of: connect, disconnect, set_pin_default, set_node_property, set_pin_visibility, delete_node"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"action":"connect","source_node":"A"}]})",
			{{"operations[0].source_pin", "'source_pin' is required for connect/disconnect"},
			 {"operations[0].target_node", "'target_node' is required for connect/disconnect"},
			 {"operations[0].target_pin", "'target_pin' is required for connect/disconnect"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"action":"Disconnect","source_node":"K2Node_Event_0","source_pin":"then","target_node":"K2Node_CallFunction_1","target_pin":"execute"}]})", {}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"action":"Delete_Node","node":"N"},{"action":"set_pin_default","node":"N","pin":"P","value":null},{"action":"set_pin_default","node":"N","pin":"P","value":""}]})", {}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"action":"set_pin_default"},{"action":"delete_node","node":"N"},{"action":"set_node_property","node":"N"}]})",
			{{"operations[0].node", "'node' is required for set_pin_default"},
			 {"operations[0].pin", "'pin' is required for set_pin_default"},
			 {"operations[0].value", "'value' is required for set_pin_default"},
			 {"operations[2].property", "'property' is required for set_node_property"},
			 {"operations[2].value", "'value' is required for set_node_property"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"action":"set_pin_visibility","node":"N"}]})",
			{{"operations[0].property", "'property' is required for set_pin_visibility"},
			 {"operations[0].visible", "'visible' (bool) is required for set_pin_visibility"}}},
		{"edit_blueprint", R"({"blueprint":"B","operations":[{"ACTION":"set_pin_visibility","Node":"N","PROPERTY":"P","visible":"yes"}]})", {}},

		// insert_node: wire specs.
		{"insert_node", "{}", {{"blueprint", BlueprintRequired}, {"node", "'node' is required and must be non-empty (the node's menu name)"}}},
		{"insert_node", R"({"blueprint":"B"})", {{"node", "'node' is required and must be non-empty (the node's menu name)"}}},
		{"insert_node", R"({"blueprint":"B","node":"Branch","connect_from":{"node":"","pin":""},"connect_to":{"node":"","pin":"","splice":false}})", {}},
		{"insert_node", R"({"blueprint":"B","node":"Branch","connect_from":{"node":"K2Node_Event_0","pin":"then"},"connect_to":{"node":"X"}})", {}},
		// A wire spec of another kind would reach the tool as an empty object and wire nothing.
		{"insert_node", R"({"blueprint":"B","node":"Branch","connect_from":"then","connect_to":[{"pin":"x"}]})",
			{{"connect_from", "'connect_from' must be an object like {\"node\": \"<existing node name>\", \"pin\": \"<pin name>\"}"},
			 {"connect_to", "'connect_to' must be an object like {\"node\": \"<existing node name>\", \"pin\": \"<pin name>\"}"}}},
		{"insert_node", R"({"blueprint":"B","node":"Branch","connect_from":null})", {}},
		{"insert_node", R"({"blueprint":"B","node":"Branch","connect_from":{"pin":"then"},"connect_to":{"node":"","pin":"exec"}})",
			{{"connect_from", "'connect_from.pin' was given but 'connect_from.node' is empty \u2014 name the existing node to wire, or omit both to insert unwired"},
			 {"connect_to", "'connect_to.pin' was given but 'connect_to.node' is empty \u2014 name the existing node to wire, or omit both to insert unwired"}}},

		// layout_graph.
		{"layout_graph", R"({"blueprint":"B","nodes":[]})", {}},
		{"layout_graph", R"({"blueprint":"B","nodes":"K2Node_0"})", {{"nodes", "'nodes' must be an array of node names"}}},
		{"layout_graph", R"({"nodes":null})", {{"blueprint", BlueprintRequired}, {"nodes", "'nodes' must be an array of node names"}}},
		{"layout_graph", R"({"blueprint":"B","nodes":["K2Node_0","",{},null,[],7,true]})",
			{{"nodes[1]", "node name must be a non-empty string"}, {"nodes[2]", "node name must be a non-empty string"},
			 {"nodes[3]", "node name must be a non-empty string"}, {"nodes[4]", "node name must be a non-empty string"}}},
	});
}

// In these tools a missing or empty blueprint gives the short "'blueprint' is required". An
// operation error carries the element index and, when one field is at fault, that field's name,
// e.g. operations[1].name. Actions match ignoring case, but whether a message echoes the spelling
// varies by action. ADD_VARIABLE is reported as add_variable, while Remove_Variable and
// Add_Interface are echoed as given, so expected texts must be copied per action. A value of false
// counts as given for set_variable_property. set_class_default with only property, and
// get_class_default with no fields, raise nothing.
TEST(ValidationBlueprintStructureTools, Table)
{
	// manage_blueprint follows the second operations rule: absent operations give "array is
	// required", while [] or a string give "must be a non-empty array". A non-object element such
	// as "text" is reported as "Operation is null". For manage_components, set_animation needs
	// name and at least one of three settings, and the at-least-one error sits on operations[i]
	// after the name error. An empty anim_class counts as given, whereas an empty animation_mode
	// is checked as a value and refused; animationsinglenode matches ignoring case.
	// reparent_component refuses only an absent new_parent, not an empty one.
	RunToolCases({
		// manage_blueprint: operation-array rule, variant 2.
		{"manage_blueprint", R"({"operations":[{"action":"add_variable","name":"Health","type":"float"}]})", {{"blueprint", "'blueprint' is required"}}},
		{"manage_blueprint", R"({"blueprint":""})", {{"blueprint", "'blueprint' is required"}, {"operations", "'operations' array is required"}}},
		{"manage_blueprint", R"({"blueprint":"/Game/BP_Test","operations":[]})", {{"operations", "'operations' must be a non-empty array"}}},
		{"manage_blueprint", R"({"blueprint":"/Game/BP_Test","operations":"x"})", {{"operations", "'operations' must be a non-empty array"}}},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"foo"},{"action":""},"text"]})",
			{{"operations[0].action", "Unknown action: 'foo'"}, {"operations[1].action", "'action' is required"},
			 {"operations[2]", "Operation is null"}}},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"add_variable"}]})",
			{{"operations[0].name", "'name' is required for add_variable"}, {"operations[0].type", "'type' is required for add_variable"}}},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"ADD_VARIABLE","type":"int"},{"action":"Remove_Variable"},{"action":"add_function","Name":"CalculateDamage"}]})",
			{{"operations[0].name", "'name' is required for add_variable"}, {"operations[1].name", "'name' is required for Remove_Variable"}}},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"set_variable_property","name":"H","property":"P","value":false},{"action":"set_variable_property","name":"H","property":"P"}]})",
			{{"operations[1].value", "'value' is required for set_variable_property"}}},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"add_function_param"},{"action":"remove_function_param","function":"F"}]})",
			{{"operations[0].function", "'function' is required for add_function_param"},
			 {"operations[0].param_name", "'param_name' is required for add_function_param"},
			 {"operations[0].type", "'type' is required for add_function_param"},
			 {"operations[1].param_name", "'param_name' is required for remove_function_param"}}},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"Add_Interface"},{"action":"set_parent_class"},{"action":"set_class_default","property":"P"},{"action":"get_class_default"}]})",
			{{"operations[0].interface_path", "'interface_path' is required for Add_Interface"},
			 {"operations[1].parent_class_path", "'parent_class_path' is required for set_parent_class"}}},

		// manage_components.
		{"manage_components", R"({"operations":[{"action":"add_component","class":"StaticMeshComponent","name":"MyMesh"}]})", {{"blueprint", "'blueprint' is required"}}},
		{"manage_components", R"({"blueprint":"/Game/BP_Test","operations":[]})", {{"operations", "'operations' must be a non-empty array"}}},
		{"manage_components", R"({"blueprint":"B","operations":[{"action":"set_component_property"}]})",
			{{"operations[0].name", "'name' is required for set_component_property"},
			 {"operations[0].property", "'property' is required for set_component_property"},
			 {"operations[0].value", "'value' is required for set_component_property"}}},
		{"manage_components", R"({"blueprint":"B","operations":[{"action":"Add_Component","name":"M"},{"action":"Explode"},{"action":""}]})",
			{{"operations[0].class", "'class' is required for add_component"}, {"operations[1].action", "Unknown action: 'Explode'"},
			 {"operations[2].action", "'action' is required"}}},
		{"manage_components", R"({"blueprint":"B","operations":[{"action":"set_animation","name":"M"},{"action":"set_animation"}]})",
			{{"operations[0]", "set_animation needs at least one of: anim_class, animation_mode, anim_to_play"},
			 {"operations[1].name", "'name' is required for set_animation"},
			 {"operations[1]", "set_animation needs at least one of: anim_class, animation_mode, anim_to_play"}}},
		{"manage_components", R"({"blueprint":"B","operations":[{"action":"set_animation","name":"M","animation_mode":"animationsinglenode"},{"action":"set_animation","name":"M","anim_class":""},{"action":"set_animation","name":"M","animation_mode":""},{"action":"set_animation","name":"M","animation_mode":"Custom"}]})",
			{{"operations[2].animation_mode", "'animation_mode' must be AnimationBlueprint, AnimationSingleNode, or AnimationCustomMode"},
			 {"operations[3].animation_mode", "'animation_mode' must be AnimationBlueprint, AnimationSingleNode, or AnimationCustomMode"}}},
		{"manage_components", R"({"blueprint":"B","operations":[{"action":"reparent_component","name":"M","new_parent":""},{"action":"reparent_component","name":"M"},{"action":"set_collision","name":"M"},{"action":"set_post_process_material","name":"PostProcess"},{"action":"get_component_property","property":"OverrideMaterials"}]})",
			{{"operations[1].new_parent", "'new_parent' is required for reparent_component"},
			 {"operations[3].material", "'material' is required for set_post_process_material"},
			 {"operations[4].name", "'name' is required for get_component_property"}}},
	});
}

// read_material accepts only describe or overview, so t3d, valid for read_blueprint, is refused
// here; read_widget accepts tree or overview and refuses describe. create_material_expression does
// not type-check pos_x ("left" passes). create_material_instance shares the path rule tested in
// ValidationPaths: an absent path and a refused path give different messages. "/game/Materials"
// and "/Game" pass, while "/game", "/Gameplay" and a ".." segment fail. manage_material reports a
// missing setting under the field "arguments", and two_sided false counts as a setting.
// edit_widget needs properties to be an object: {} passes, a string fails.
TEST(ValidationMaterialAndWidgetTools, Table)
{
	// Local to this test; its text is BlueprintRequired with material in place of blueprint, and
	// both the read_material and compile_material rows expect it.
	const char* const MaterialRequired = "'material' is required and must be non-empty";
	// edit_material follows the third operations rule: absent or object operations both give "must
	// be a non-empty array". connect and disconnect need to_node or to_property, and an empty
	// to_node counts as absent. That target error is keyed on operations[i] itself, while a
	// missing from_node gets its own field. Unknown actions list the accepted ones in lowercase.
	// set_property accepts a null value but not a missing one. For
	// set_material_instance_parameter, type matches ignoring case, and each element's type, name
	// and value errors come in that order. A non-object element is reported as "must be an
	// object".
	RunToolCases({
		{"read_material", R"({"material":"M","mode":"Overview"})", {}},
		{"read_material", R"({"material":"M","mode":"t3d"})", {{"mode", "'mode' must be 'describe' or 'overview'"}}},
		{"read_material", R"({"mode":""})", {{"material", MaterialRequired}, {"mode", "'mode' must be 'describe' or 'overview'"}}},
		{"compile_material", "{}", {{"material", MaterialRequired}}},
		{"create_material_expression", R"({"material":"M","node":"Multiply","pos_x":"left"})", {}},

		// edit_material: variant 3.
		{"edit_material", R"({"material":"M"})", {{"operations", "'operations' must be a non-empty array"}}},
		{"edit_material", R"({"material":"M","operations":{}})", {{"operations", "'operations' must be a non-empty array"}}},
		{"edit_material", R"({"material":"M","operations":[{"action":"connect","from_node":"A"}]})",
			{{"operations[0]", "connect needs either 'to_node' (+'to_input') or 'to_property'"}}},
		{"edit_material", R"({"material":"M","operations":[{"action":"connect","from_node":"A","to_property":"BaseColor"},{"action":"Connect","to_node":"B"},{"action":"disconnect","to_node":""}]})",
			{{"operations[1].from_node", "'from_node' is required for connect"},
			 {"operations[2]", "disconnect needs either 'to_node' (+'to_input') or 'to_property'"}}},
		{"edit_material", R"({"material":"M","operations":[{"action":"move_node"},7,{"action":"set_property","node":"N","property":"P","value":null},{"action":"set_property","node":"N","property":"P"},{"action":"delete_node"}]})",
			{{"operations[0].action", "unknown action 'move_node' (expected connect, disconnect, set_property, delete_node)"},
			 {"operations[1]", "operation must be an object"},
			 {"operations[3].value", "'value' is required for set_property"},
			 {"operations[4].node", "'node' is required for delete_node"}}},

		// create_material_instance: the shared "/Game/" path rule.
		{"create_material_instance", R"({"name":"MI","path":"/game/Materials","parent":"/Game/M"})", {}},
		{"create_material_instance", R"({"name":"MI","path":"/Game","parent":"P"})", {}},
		{"create_material_instance", R"({"path":"Content/Materials"})",
			{{"name", "'name' is required and must be non-empty"}, {"path", "'path' must be under /Game/"},
			 {"parent", "'parent' (material to inherit from) is required"}}},
		{"create_material_instance", R"({"name":"MI","parent":"P"})", {{"path", "'path' (destination folder under /Game/) is required"}}},
		{"create_material_instance", R"({"name":"MI","path":"/Gameplay","parent":"P"})", {{"path", "'path' must be under /Game/"}}},
		{"create_material_instance", R"({"name":"MI","path":"/Game/../Secrets","parent":"P"})", {{"path", "'path' must be under /Game/"}}},
		{"create_material_instance", R"({"name":"MI","path":"/game","parent":"P"})", {{"path", "'path' must be under /Game/"}}},

		{"set_material_instance_parameter", R"({"instance":"MI","parameters":[{"name":"Roughness","value":0.5}]})",
			{{"parameters[0].type", "'type' must be scalar, vector, texture, or switch"}}},
		{"set_material_instance_parameter", R"({"instance":"MI","parameters":[{"type":"Scalar","name":"Roughness","value":0.5}]})", {}},
		{"set_material_instance_parameter", R"({"parameters":[{"type":"vector","value":[1,0,0]},"x",{"type":"switch","value":true}]})",
			{{"instance", "'instance' is required and must be non-empty"}, {"parameters[0].name", "'name' is required"},
			 {"parameters[1]", "must be an object"}, {"parameters[2].name", "'name' is required"}}},
		{"set_material_instance_parameter", R"({"instance":"MI","parameters":[{}]})",
			{{"parameters[0].type", "'type' must be scalar, vector, texture, or switch"}, {"parameters[0].name", "'name' is required"},
			 {"parameters[0].value", "'value' is required"}}},
		{"set_material_instance_parameter", R"({"instance":"MI","parameters":[]})", {{"parameters", "'parameters' must be a non-empty array"}}},
		{"manage_material", R"({"material":"M"})", {{"arguments", "provide at least one setting: blend_mode, shading_model, domain, or two_sided"}}},
		{"manage_material", R"({"material":"M","two_sided":false})", {}},

		// Widgets.
		{"read_widget", R"({"widget":"W","mode":"OVERVIEW"})", {}},
		{"read_widget", R"({"widget":"W","mode":"describe"})", {{"mode", "'mode' must be 'tree' or 'overview'"}}},
		{"edit_widget", R"({"operations":[]})", {{"widget", "'widget' is required and must be non-empty"}, {"operations", "'operations' must be a non-empty array"}}},
		{"edit_widget", R"({"widget":"W","operations":[{"action":"add_widget"},{"action":"reparent_widget"},{"action":"delete_widget"},null]})",
			{{"operations[0].class", "'class' is required for add_widget"},
			 {"operations[1].name", "'name' is required for reparent_widget"},
			 {"operations[1].new_parent", "'new_parent' is required for reparent_widget"},
			 {"operations[2].action", "unknown action 'delete_widget' (expected add_widget, remove_widget, reparent_widget, set_slot_property, set_widget_property, rename_widget, replace_widget)"},
			 {"operations[3]", "operation must be an object"}}},
		{"edit_widget", R"({"widget":"W","operations":[{"action":"Set_Slot_Property","name":"Btn"},{"action":"set_widget_property","name":"Btn","properties":"Text"},{"action":"set_slot_property","name":"Btn","properties":{}}]})",
			{{"operations[0].properties", "'properties' object is required for Set_Slot_Property"},
			 {"operations[1].properties", "'properties' object is required for set_widget_property"}}},
		{"edit_widget", R"({"widget":"W","operations":[{"action":"rename_widget"},{"action":"replace_widget","name":"A"},{"action":"remove_widget","name":"A"}]})",
			{{"operations[0].name", "'name' is required for rename_widget"}, {"operations[0].new_name", "'new_name' is required for rename_widget"},
			 {"operations[1].class", "'class' is required for replace_widget"}}},
	});
}

// manage_animation reports a missing asset under asset and follows the second operations rule.
// add_notify needs name or notify_class plus a numeric time, and time 0 counts as given. set_axis
// takes x or y ignoring case, so "Y" passes and "z" fails; a missing axis gets the same message as
// a wrong one. remove_notify needs index or name, where index 0 passes and an empty name counts as
// absent. index "two" is refused for remove_segment, while add_section with start_time "1.5"
// raises nothing.
TEST(ValidationAnimationTools, Table)
{
	// For manage_state_machine, absent operations give "array is required", and the non-array 7
	// gives "must be a non-empty array". set_transition_properties and delete_transition accept
	// either a transition name or both from and to. from alone, or nothing, gives one error on
	// operations[i] itself. Required-field messages echo the action as spelled (Add_State). Mixed
	// case also passes for Delete_Transition. The unknown action fly is reported on
	// operations[3].action after the errors of the earlier operations.
	RunToolCases({
		{"manage_animation", R"({"operations":[{"action":"get"}]})", {{"asset", "'asset' (path to an animation asset) is required"}}},
		{"manage_animation", R"({"asset":"/Game/Anim/AM_X"})", {{"operations", "'operations' must be a non-empty array"}}},
		{"manage_animation", R"({"asset":"/Game/Anim/AM_X","operations":[{"action":"add_segment"}]})",
			{{"operations[0].animation", "'animation' is required for add_segment"}}},
		{"manage_animation", R"({"asset":"A","operations":[{"action":"add_notify","time":0},{"action":"add_notify","name":"Footstep"}]})",
			{{"operations[0]", "add_notify needs either 'name' (named/skeleton notify) or 'notify_class' (class-based notify)"},
			 {"operations[1].time", "'time' (number) is required for add_notify"}}},
		{"manage_animation", R"({"asset":"A","operations":[{"action":"set_axis","axis":"z","name":"Speed","min":0,"max":1},{"action":"set_axis","axis":"Y","name":"Speed","min":-1,"max":1},{"action":"set_axis"}]})",
			{{"operations[0].axis", "'axis' must be 'x' or 'y'"}, {"operations[2].axis", "'axis' must be 'x' or 'y'"},
			 {"operations[2].name", "'name' is required for set_axis"}, {"operations[2].min", "'min' (number) is required for set_axis"},
			 {"operations[2].max", "'max' (number) is required for set_axis"}}},
		{"manage_animation", R"({"asset":"A","operations":[{"action":"ADD_SLOT_TRACK"},{"action":"add_slot_track","slot_name":"DefaultSlot"},{"action":"play"},{"action":""},5]})",
			{{"operations[0].slot_name", "'slot_name' is required for ADD_SLOT_TRACK"}, {"operations[2].action", "Unknown action: 'play'"},
			 {"operations[3].action", "'action' is required"}, {"operations[4]", "Operation is null"}}},
		{"manage_animation", R"({"asset":"A","operations":[{"action":"edit_sample","index":1,"y":0.5},{"action":"remove_notify","index":0},{"action":"remove_notify","name":""},{"action":"remove_segment","index":"two"}]})",
			{{"operations[0].x", "'x' (number) is required for edit_sample"}, {"operations[2]", "remove_notify needs either 'index' or 'name'"},
			 {"operations[3].slot", "'slot' is required for remove_segment"}, {"operations[3].index", "'index' (number) is required for remove_segment"}}},
		{"manage_animation", R"({"asset":"A","operations":[{"action":"add_section","name":"Loop","start_time":"1.5"},{"action":"add_sample","animation":"Walk","x":-2},{"action":"remove_sample"}]})",
			{{"operations[2].index", "'index' (number) is required for remove_sample"}}},

		// manage_state_machine: variant 2.
		{"manage_state_machine", R"({})", {{"blueprint", "'blueprint' is required"}, {"operations", "'operations' array is required"}}},
		{"manage_state_machine", R"({"operations":7})", {{"blueprint", "'blueprint' is required"}, {"operations", "'operations' must be a non-empty array"}}},
		{"manage_state_machine", R"({"blueprint":"B","operations":[{"action":"set_transition_properties","from":"Idle"},{"action":"Delete_Transition","transition":"T"},{"action":"set_transition_properties","from":"Idle","to":"Walk"},{"action":"delete_transition"}]})",
			{{"operations[0]", "set_transition_properties needs either 'transition' (node name) or both 'from' and 'to'"},
			 {"operations[3]", "delete_transition needs either 'transition' (node name) or both 'from' and 'to'"}}},
		{"manage_state_machine", R"({"blueprint":"B","operations":[{"action":"Add_State"},{"action":"add_transition","to":"X"},{"action":"rename_state"},{"action":"fly"}]})",
			{{"operations[0].name", "'name' is required for Add_State"}, {"operations[1].from", "'from' is required for add_transition"},
			 {"operations[2].state", "'state' is required for rename_state"}, {"operations[2].new_name", "'new_name' is required for rename_state"},
			 {"operations[3].action", "Unknown action: 'fly'"}}},
	});
}

// Each per-operation validator is called directly with a null object and must return exactly one
// error, on the operations entry for the index it was given. The manage_blueprint, component,
// animation, state-machine, material and widget texts match what the tables expect for non-object
// elements. edit_blueprint's table rows instead expect "operation must be a JSON object", so that
// array check reports non-objects with different text from ValidateEditOperation called alone.
TEST(ValidationOperationValidators, CalledAloneWithoutAnObject)
{
	using FValidator = FValidationResult (*)(const TSharedPtr<FJsonObject>&, int32);
	// Each row pairs a validator with its expected message; holding them as FValidator pointers
	// requires every validator to share the (object, index) signature.
	const std::vector<std::pair<FValidator, const char*>> Rows = {
		{&FSorvanixValidation::ValidateEditOperation, "Operation is null"},
		{&FSorvanixValidation::ValidateManageOperation, "Operation is null"},
		{&FSorvanixValidation::ValidateComponentOperation, "Operation is null"},
		{&FSorvanixValidation::ValidateAnimationOperation, "Operation is null"},
		{&FSorvanixValidation::ValidateStateMachineOperation, "Operation is null"},
		{&FSorvanixValidation::ValidateMaterialEditOperation, "operation must be an object"},
		{&FSorvanixValidation::ValidateWidgetEditOperation, "operation must be an object"},
	};
	for (const auto& Row : Rows)
	{
		// Labels a failure with the expected message; five rows share "Operation is null", so
		// those are told apart only by the order of output.
		SCOPED_TRACE(Row.second);
		// Index 12 rather than 0 shows the field path is built from the passed index. The
		// one-entry list shows nothing further is checked after the null object.
		EXPECT_EQ(ErrorsOf(Row.first(nullptr, 12)), (FErrorList{{"operations[12]", Row.second}}));
	}
}
